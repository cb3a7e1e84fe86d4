#include "host/numberformat.h"

#include <QByteArray>

#include <cmath>

namespace varno {

QString prefixFormat = QString::fromLatin1(defaultPrefixFormat);

namespace {

// Accepts literal text, "%%" and exactly one "%[flags][width][.precision]c"
// with c one of f e E g G: anything else would make printf read an argument
// that is not there or of another type. Width and precision are kept short so
// that a slip cannot ask for megabytes of padding.
bool isSingleDoublePattern(const QByteArray& p)
{
    int conversions = 0;
    qsizetype i = 0;
    const qsizetype n = p.size();
    while (i < n) {
        if (p[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < n && p[i] == '%') {
            ++i;
            continue;
        }
        while (i < n && (p[i] == '-' || p[i] == '+' || p[i] == ' ' || p[i] == '#' || p[i] == '0'))
            ++i;
        int digits = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            ++i;
            ++digits;
        }
        if (digits > 3)
            return false;
        if (i < n && p[i] == '.') {
            ++i;
            digits = 0;
            while (i < n && p[i] >= '0' && p[i] <= '9') {
                ++i;
                ++digits;
            }
            if (digits > 3)
                return false;
        }
        if (i == n || QByteArray("feEgG").indexOf(p[i]) < 0)
            return false;
        ++i;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

QString formatWithPrefix(double value)
{
    QChar prefix = u' ';
    double v = value;
    const double m = std::fabs(v);

    if (m > 1e24) {
        prefix = u'Y';
        v = v / 1e24;
    } else if (m > 1e21) {
        prefix = u'Z';
        v = v / 1e21;
    } else if (m > 1e18) {
        prefix = u'E';
        v = v / 1e18;
    } else if (m > 999999999999999.0) {
        prefix = u'P';
        v = v / 1e15;
    } else if (m > 999999999999.0) {
        prefix = u'T';
        v = v / 1e12;
    } else if (m > 1000000000.0) {
        // 10^9 itself still shows as 1000 M.
        prefix = u'G';
        v = v / 1e9;
    } else if (m > 999999.0) {
        prefix = u'M';
        v = v / 1e6;
    } else if (m > 999.0) {
        prefix = u'K';
        v = v / 1000.0;
    } else if (m < 1e-27) {
        // Zero and anything too small for a prefix stay as they are.
    } else if (m < 1e-21) {
        prefix = u'y';
        v = v * 1e24;
    } else if (m < 1e-18) {
        prefix = u'z';
        v = v * 1e21;
    } else if (m < 1e-15) {
        prefix = u'a';
        v = v * 1e18;
    } else if (m < 1e-12) {
        prefix = u'f';
        v = v * 1e15;
    } else if (m < 1e-9) {
        prefix = u'p';
        v = v * 1e12;
    } else if (m < 1e-6) {
        prefix = u'n';
        v = v * 1e9;
    } else if (m < 1e-3) {
        prefix = QChar(0x00B5);  // micro sign
        v = v * 1e6;
    } else if (m < 1.0) {
        prefix = u'm';
        v = v * 1000.0;
    }

    QByteArray pattern = prefixFormat.toUtf8();
    if (!isSingleDoublePattern(pattern))
        pattern = defaultPrefixFormat;
    // QString::asprintf formats in the C locale: '.' whatever the user's locale.
    return QString::asprintf(pattern.constData(), v) + prefix;
}

QString totalText(double total)
{
    prefixFormat = QStringLiteral("%.2f ");
    return formatWithPrefix(total);
}

QString noiseFloorText(double floor, char channel)
{
    return QString::asprintf("%.1f %c", floor, channel);
}

}  // namespace varno
