// The small dialog of "Pairs from Lamp Lines...": which lamp lights the
// spectrometer, or the wavelengths the user types.
#pragma once

#include "core/lamplines.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace varno {

class TLampLinesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLampLinesDialog(QWidget* parent = nullptr);

    QComboBox* lampCB = nullptr;     // the built-in lists in their order
    QLineEdit* linesLE = nullptr;    // the typed wavelengths, used with the last choice
    QLabel* linesL = nullptr;        // the chosen list's wavelengths, or how to type them
    QDialogButtonBox* buttons = nullptr;

    LampKind kind() const;
    // The chosen list's wavelengths; nothing while typed text is no list.
    std::optional<std::vector<double>> lines() const;

private:
    void updateState();
};

}  // namespace varno
