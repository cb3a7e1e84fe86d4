#include "gui/lamplinesdialog.h"

#include "core/lampmatch.h"
#include "gui/formcontrols.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varno {

namespace {

QString listText(const std::vector<double>& nm)
{
    QStringList parts;
    for (double v : nm)
        parts << QString::asprintf("%.2f", v);
    return parts.join(QStringLiteral("  "));
}

}  // namespace

TLampLinesDialog::TLampLinesDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(" Pairs from Lamp Lines "));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(QStringLiteral("The lamp that lights the spectrometer now:"), this));
    lampCB = new QComboBox(this);
    for (const LampLineList& list : builtInLampLists())
        lampCB->addItem(list.name);
    setControlHint(lampCB, QStringLiteral("Its lines are looked for in the current spectrum; the wavelength range "
                                          "need only be right to about 30 nm"));
    layout->addWidget(lampCB);

    linesLE = new QLineEdit(this);
    linesLE->setPlaceholderText(QStringLiteral("for instance 405 532 650"));
    setControlHint(linesLE, QStringLiteral("At least three wavelengths in nm, separated by blanks"));
    layout->addWidget(linesLE);

    linesL = new QLabel(this);
    linesL->setWordWrap(true);
    linesL->setMinimumWidth(380);
    layout->addWidget(linesL);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(lampCB, &QComboBox::currentIndexChanged, this, &TLampLinesDialog::updateState);
    connect(linesLE, &QLineEdit::textChanged, this, &TLampLinesDialog::updateState);
    updateState();
    lampCB->setFocus();
}

LampKind TLampLinesDialog::kind() const
{
    const auto& lists = builtInLampLists();
    const int i = std::clamp(lampCB->currentIndex(), 0, static_cast<int>(lists.size()) - 1);
    return lists[static_cast<std::size_t>(i)].kind;
}

std::optional<std::vector<double>> TLampLinesDialog::lines() const
{
    if (kind() == LampKind::typed)
        return parseTypedLines(linesLE->text());
    return lampLineList(kind()).nm;
}

void TLampLinesDialog::updateState()
{
    const bool typed = kind() == LampKind::typed;
    linesLE->setVisible(typed);
    const std::optional<std::vector<double>> nm = lines();
    if (!typed)
        linesL->setText(QStringLiteral("Lines (nm): ") + listText(*nm));
    else if (!nm || nm->size() < std::size_t(minMatchedLines))
        linesL->setText(QStringLiteral("Type at least three wavelengths in nm between 200 and 1200, separated by "
                                       "blanks."));
    else
        linesL->setText(QStringLiteral("Lines (nm): ") + listText(*nm));
    // Two lines fit any two peaks; only a third one can confirm the match.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(nm.has_value() && nm->size() >= std::size_t(minMatchedLines));
    adjustSize();
}

}  // namespace varno
