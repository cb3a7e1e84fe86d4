#include "gui/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>

namespace varno {

SaveDialog::SaveDialog(QWidget* parent) : QFileDialog(parent)
{
    showProblem = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
}

QString missingFolderText(const QString& folder)
{
    return QStringLiteral("The folder \"%1\" does not exist.\nChoose a folder that exists or create it first.")
        .arg(QDir::toNativeSeparators(folder));
}

void SaveDialog::accept()
{
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
        const QFileInfo name(chosen.constFirst());
        // A name that is a folder is opened by the dialog itself.
        if (!name.isDir() && !QFileInfo(name.absolutePath()).isDir()) {
            showProblem(missingFolderText(name.absolutePath()));
            return;
        }
    }
    QFileDialog::accept();
}

QString qtNameFilters(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString shown = QLatin1Char('(') + patterns + QLatin1Char(')');
        filters << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

void setUpFileDialog(QFileDialog& dialog, const QString& title, QFileDialog::AcceptMode mode,
                     QFileDialog::FileMode fileMode, const QString& filterPairs, const QString& defaultSuffix)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.setNameFilter(qtNameFilters(filterPairs));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setDirectory(QDir::homePath());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSizeGripEnabled(true);
    // Qt's own widths cut the detail view's types and dates and the side
    // bar's folder names short.
    dialog.resize(800, 460);
    if (auto* panes = dialog.findChild<QSplitter*>())
        panes->setSizes({160, 640});
    if (auto* details = dialog.findChild<QTreeView*>()) {
        details->header()->resizeSection(2, 130);  // file type
        details->header()->resizeSection(3, 160);  // date modified
    }
}

}  // namespace

void setUpSaveDialog(QFileDialog& dialog, const QString& title, const QString& filterPairs,
                     const QString& defaultSuffix)
{
    setUpFileDialog(dialog, title, QFileDialog::AcceptSave, QFileDialog::AnyFile, filterPairs, defaultSuffix);
}

void setUpOpenDialog(QFileDialog& dialog, const QString& title, const QString& filterPairs)
{
    setUpFileDialog(dialog, title, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, filterPairs, QString());
}

}  // namespace varno
