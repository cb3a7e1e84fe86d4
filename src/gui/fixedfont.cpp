#include "gui/fixedfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace varno {

bool advancesAlike(const QFont& font, QStringView text)
{
    const QFontMetrics metrics(font);
    int first = -1;
    for (const QChar c : text) {
        const int advance = metrics.horizontalAdvance(c);
        if (first < 0)
            first = advance;
        else if (advance != first)
            return false;
    }
    return true;
}

QFont fixedPitchFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont dejaVu(QStringLiteral("DejaVu Sans Mono"));
    QFont monospace(QStringLiteral("Monospace"));
    for (QFont* font : {&dejaVu, &monospace}) {
        font->setStyleHint(QFont::TypeWriter);
        if (system.pointSizeF() > 0)
            font->setPointSizeF(system.pointSizeF());
        else if (system.pixelSize() > 0)
            font->setPixelSize(system.pixelSize());
    }
    QFont systemTypeWriter = system;
    systemTypeWriter.setStyleHint(QFont::TypeWriter);
    for (const QFont& font : {dejaVu, systemTypeWriter, monospace})
        if (advancesAlike(font, fixedPitchSample))
            return font;
    return dejaVu;
}

}  // namespace varno
