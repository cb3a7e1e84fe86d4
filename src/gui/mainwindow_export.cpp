// The main window's export: the spectrum as a tab-separated text file or
// as comma-separated values, the graph as a PNG image, the graph on the clipboard.
#include "gui/mainwindow.h"

#include "core/spectrumexport.h"
#include "gui/filedialogs.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace varno {

namespace {

// The dialog on first use, then the same one, so that it keeps the folder
// last saved into; every time it proposes a fresh default name.
QFileDialog& exportDialog(QFileDialog*& dialog, QWidget* parent, const QString& title,
                          const QString& filterPairs, const QString& extension)
{
    if (dialog == nullptr) {
        dialog = new SaveDialog(parent);
        setUpSaveDialog(*dialog, title, filterPairs, extension.mid(1));
    }
    dialog->selectNameFilter(qtNameFilters(filterPairs).section(QStringLiteral(";;"), 0, 0));
    dialog->selectFile(defaultExportName(QDateTime::currentDateTime(), extension));
    return *dialog;
}

}  // namespace

QString Thlokno::execSaveDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void Thlokno::showFileErrorBox(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VARNO"), text, QMessageBox::Ok, this);
    box.exec();
}

// The status line said the file was being written; it now says why not, and
// keeps saying it after the box is closed.
void Thlokno::reportSaveError(const QString& text)
{
    showImportantStatus(QLatin1Char(' ') + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    showFileError(text);
}

void Thlokno::savetxtmnClick()
{
    QFileDialog& dialog = exportDialog(savespectrumdg, this,
                                       QStringLiteral("Save Spectrum to tab separated file ... "),
                                       QStringLiteral("text files|*.txt|all files|*.*"), QStringLiteral(".txt"));
    const QString name = runSaveDialog(dialog);
    if (name.isEmpty())
        return;
    // Shown before the writing, which on a slow card can take a moment.
    setStatusText(QStringLiteral("Creating TXT file: ") + name, true);
    const FileWriteResult written = writeSpectrumText(name, camnamemn->text(), usecalcumn->isChecked());
    if (!written.ok())
        reportSaveError(fileWriteErrorText(written, name));
}

void Thlokno::savecsvmnClick()
{
    QFileDialog& dialog = exportDialog(savecsvdg, this, QStringLiteral("Save Spectrum as comma separated values ... "),
                                       QStringLiteral("CSV files|*.csv|all files|*.*"), QStringLiteral(".csv"));
    const QString name = runSaveDialog(dialog);
    if (name.isEmpty())
        return;
    setStatusText(QStringLiteral("Creating CSV file: ") + name, true);
    const FileWriteResult written =
        writeSpectrumCsv(name, camnamemn->text(), usecalcumn->isChecked(), QDateTime::currentDateTime());
    if (!written.ok())
        reportSaveError(fileWriteErrorText(written, name));
}

void Thlokno::saveimgmnClick()
{
    QFileDialog& dialog = exportDialog(
        savesppicd, this, QStringLiteral("Save Spectrum image as ..."),
        QStringLiteral("Portable Network Graphics (*.png)|*.png|Bitmap (*.bmp)|*.bmp|all files|*.*"),
        QStringLiteral(".png"));
    const QString name = runSaveDialog(dialog);
    if (name.isEmpty())
        return;
    // PNG whatever the name says: the encoding is chosen here, not by the
    // extension or the filter.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    GrafIM->picture().save(&buffer, "PNG");
    const FileWriteResult written = writeFileWhole(name, png);
    if (!written.ok())
        reportSaveError(imageWriteErrorText(written, name));
}

void Thlokno::graphtoclipmnClick()
{
    QGuiApplication::clipboard()->setImage(GrafIM->picture());
    setStatusText(QStringLiteral(" Spectra Image copied to clipboard..."));
}

}  // namespace varno
