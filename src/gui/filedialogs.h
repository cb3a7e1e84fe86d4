// File dialogs built the same way in every window: filters written as
// "description|pattern|description|pattern", a default suffix, overwrite
// confirmation and the detail view.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>

namespace varno {

// A save dialog that keeps the user in it while the chosen name's folder
// does not exist, rather than closing on a name no file can be written to.
class SaveDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit SaveDialog(QWidget* parent = nullptr);

    void accept() override;

    // How the dialog tells the user what is wrong; a warning box over the
    // dialog unless a test gives another.
    std::function<void(const QString& text)> showProblem;
};

// The text shown when the folder of a chosen name does not exist.
QString missingFolderText(const QString& folder);

// "text files|*.txt|all files|*.*" as Qt's "text files (*.txt);;all files (*.*)".
// A description that already shows its pattern in parentheses keeps it once;
// several patterns separated by ";" become Qt's space-separated list.
QString qtNameFilters(const QString& pairs);

// A save dialog (not the desktop's own, so it looks and behaves alike
// everywhere) with its title, filter pairs and default suffix (without the
// dot), starting in the home folder. Overwriting an existing file is asked
// about first.
void setUpSaveDialog(QFileDialog& dialog, const QString& title, const QString& filterPairs,
                     const QString& defaultSuffix);

// An open dialog set up like the save dialogs: not the desktop's own, the
// title and filter pairs, one existing file to choose, starting in the home
// folder.
void setUpOpenDialog(QFileDialog& dialog, const QString& title, const QString& filterPairs);

}  // namespace varno
