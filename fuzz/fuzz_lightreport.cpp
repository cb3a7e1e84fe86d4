// Arbitrary bytes read as a spectrum file and measured as `varno --measure`
// measures it: a file is either refused with a reason, or gives one line of
// JSON that reads back as an object with every key, whatever the file's
// numbers and whatever its name (the input's first bytes, any UTF-8 or
// none).
#include "core/lightreport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace varno;

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "light report broken: %s\n", what);
        std::abort();
    }
}

const char* const keys[] = {"file",        "column",      "x",       "y",           "u_prime", "v_prime",
                            "cct_K",       "duv",         "ra",      "r",           "cri_valid",
                            "outside_share", "peak_nm",   "centroid_nm", "fwhm_nm", "dominant_nm",
                            "purity",      "peaks"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = QString::fromUtf8(input.left(24));
    const QString columns[] = {QString(), QStringLiteral("mean"), QStringLiteral("intensity 2")};
    const QString& wanted = columns[size % 3];

    const LightReport report = lightReportOf(parseSpectrumText(input, file), file, wanted);
    if (report.line.isEmpty()) {
        require(!report.reason.isEmpty(), "neither a line nor a reason");
        return 0;
    }
    require(report.reason.isEmpty(), "a line and a reason");
    require(!report.line.contains('\n') && !report.line.contains('\r'), "more than one line");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(report.line, &error);
    require(error.error == QJsonParseError::NoError && doc.isObject(), "not a JSON object");
    const QJsonObject o = doc.object();
    for (const char* key : keys)
        require(o.contains(QLatin1String(key)), "a key missing");
    require(o.size() == qsizetype(std::size(keys)), "a key too many");
    require(o.value(QStringLiteral("file")).toString() == file, "the file's name changed");
    require(o.value(QStringLiteral("r")).isNull() || o.value(QStringLiteral("r")).toArray().size() == 15,
            "not fifteen rendering indices");
    require(o.value(QStringLiteral("peaks")).isArray(), "no peak table");
    return 0;
}
