// The main window's absorbance measurement: storing the dark and blank
// spectra, the three display modes (intensity, transmittance, absorbance)
// and the frame averaging, all in the Measurement menu.
#include "gui/mainwindow.h"

#include "core/darkblank.h"
#include "core/frameaverager.h"
#include "core/sharedstate.h"
#include "core/windowmessages.h"
#include "gui/formcontrols.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace varno {

namespace {

const QString noBlankHint = QStringLiteral(" Store a blank spectrum first (Measurement menu, Ctrl+Shift+B) ");

}  // namespace

// Needs measurementmn to exist already. The two calls at the end put check marks and enabled
// states on the finished items, so they have to stay after everything that creates them.
void Thlokno::buildAbsorbanceMenus()
{
    measurementmn->addSeparator();
    storedarkmn = measurementmn->addAction(QStringLiteral("Store &Dark spectrum"));
    storedarkmn->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    setControlHint(storedarkmn, QStringLiteral(" Block the light, then store: it is taken from every spectrum "));
    connect(storedarkmn, &QAction::triggered, this, &Thlokno::storedarkmnClick);
    storeblankmn = measurementmn->addAction(QStringLiteral("Store &Blank spectrum"));
    storeblankmn->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    setControlHint(storeblankmn, QStringLiteral(" Light through the empty cuvette or the solvent: 100 % transmittance "));
    connect(storeblankmn, &QAction::triggered, this, &Thlokno::storeblankmnClick);
    cleardarkblankmn = measurementmn->addAction(QStringLiteral("Clear Dark and Blank"));
    connect(cleardarkblankmn, &QAction::triggered, this, &Thlokno::cleardarkblankmnClick);

    measurementmn->addSeparator();
    displayGroup = new QActionGroup(this);
    displayGroup->setExclusive(true);
    const auto modeItem = [this](const QString& text, Qt::Key key) {
        QAction* a = measurementmn->addAction(text);
        a->setCheckable(true);
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        displayGroup->addAction(a);
        connect(a, &QAction::triggered, this, &Thlokno::displayModeClick);
        return a;
    };
    showintensitymn = modeItem(QStringLiteral("Show &Intensity"), Qt::Key_1);
    showtransmittancemn = modeItem(QStringLiteral("Show &Transmittance"), Qt::Key_2);
    showabsorbancemn = modeItem(QStringLiteral("Show &Absorbance"), Qt::Key_3);
    // setChecked does not emit triggered, so displayModeClick does not run here while the menus
    // are still being built.
    showintensitymn->setChecked(true);
    // Menus show an item's hint only when asked to.
    measurementmn->setToolTipsVisible(true);

    averageframesmn = measurementmn->addMenu(QStringLiteral("Average frames"));
    setControlHint(averageframesmn->menuAction(),
                   QStringLiteral(" The spectrum shown and saved is the mean of the last frames "));
    averageGroup = new QActionGroup(this);
    averageGroup->setExclusive(true);
    for (int frames : averageFrameChoices) {
        QAction* a = averageframesmn->addAction(QString::number(frames));
        a->setCheckable(true);
        averageGroup->addAction(a);
        // Pushed in the order of averageFrameChoices, because showAverageFrames pairs items and
        // choices by index.
        averageFrameItems.push_back(a);
        connect(a, &QAction::triggered, this, [this, frames] { averageFramesClick(frames); });
    }
    showAverageFrames();
    updateDisplayModeItems();
}

// The mode is not stored separately: the check marks of the display items are the state. Before
// the menus are built the pointers are null and the answer is Intensity.
GraphMode Thlokno::graphMode() const
{
    if (showtransmittancemn != nullptr && showtransmittancemn->isChecked())
        return GraphMode::Transmittance;
    if (showabsorbancemn != nullptr && showabsorbancemn->isChecked())
        return GraphMode::Absorbance;
    return GraphMode::Intensity;
}

void Thlokno::storedarkmnClick()
{
    if (frameIdentity.width < 1) {
        showImportantStatus(QStringLiteral(" Dark spectrum: connect the camera first "));
        return;
    }
    // This only starts the capture; the spectrum comes from the frames that follow. The message
    // asks the capture itself how many frames it wants.
    spectrumCapture.start(SpectrumCapture::Kind::Dark, averageFrames, frameIdentity);
    setStatusText(QStringLiteral(" Taking the dark spectrum from the next %1 frames ... ")
                      .arg(spectrumCapture.framesWanted()));
}

void Thlokno::storeblankmnClick()
{
    if (frameIdentity.width < 1) {
        showImportantStatus(QStringLiteral(" Blank spectrum: connect the camera first "));
        return;
    }
    spectrumCapture.start(SpectrumCapture::Kind::Blank, averageFrames, frameIdentity);
    setStatusText(QStringLiteral(" Taking the blank spectrum from the next %1 frames ... ")
                      .arg(spectrumCapture.framesWanted()));
}

void Thlokno::cleardarkblankmnClick()
{
    // Cancelled before the spectra are emptied, so that a capture still under way cannot fill one
    // of them again.
    spectrumCapture.cancel();
    darkSpectrum = StoredSpectrum{};
    blankSpectrum = StoredSpectrum{};
    ratioWave.clear();
    setStatusText(QStringLiteral(" Dark and blank spectra cleared "));
    // Has to come after blankSpectrum is emptied, since it reads stored(); it also leaves a ratio
    // mode that has lost its blank.
    updateDisplayModeItems();
    if (frozen())
        RedrawGraph();
    keepSession();
}

void Thlokno::displayModeClick()
{
    const bool ratio = graphMode() != GraphMode::Intensity;
    // The relative display is a way of showing intensities: it gives way to
    // the two ratio modes, which need the whole graph to themselves (no
    // double size either).
    if (ratio && relativemn->isChecked()) {
        // The item is unchecked first, so the handler runs with the new state; it is called by
        // hand because setChecked does not emit triggered.
        relativemn->setChecked(false);
        relativemnClick();
    }
    // With double size on, Ctrl+2 unchecks and disables it; Ctrl+1 then enables it again but
    // leaves it unchecked. While relative mode is on, a return to intensity leaves the item as it
    // is.
    if (ratio) {
        DoubleMN->setChecked(false);
        DoubleMN->setEnabled(false);
    } else if (!relativemn->isChecked()) {
        DoubleMN->setEnabled(true);
    }
    layOutNowAndAfterPause();
    // A frozen graph does not wait for a frame to show the new mode, so it is redrawn here.
    if (frozen())
        RedrawGraph();
    keepSession();
}

void Thlokno::updateDisplayModeItems()
{
    if (showtransmittancemn == nullptr)
        return;
    const bool blank = blankSpectrum.stored();
    // Nothing to do when both items already match, for example when one blank replaces another.
    // New items start enabled, so the first call without a blank gets past this and sets the hint.
    if (showtransmittancemn->isEnabled() == blank && showabsorbancemn->isEnabled() == blank)
        return;
    for (QAction* a : {showtransmittancemn, showabsorbancemn}) {
        a->setEnabled(blank);
        setControlHint(a, blank ? QString() : noBlankHint);
    }
    // A disabled item keeps its check mark, so graphMode() can still report Absorbance here.
    // Checking the intensity item unchecks the other through the exclusive group, and
    // displayModeClick is called directly to bring the layout and the double size item into line.
    if (!blank && graphMode() != GraphMode::Intensity) {
        showintensitymn->setChecked(true);
        displayModeClick();
    }
}

void Thlokno::averageFramesClick(int frames)
{
    averageFrames = validAverageFrames(frames);
    // Run after averageFrames is set, as the check mark is taken from that value and not from the
    // item clicked.
    showAverageFrames();
    setStatusText(QStringLiteral(" Average frames: %1 ").arg(averageFrames));
    keepSession();
}

void Thlokno::showAverageFrames()
{
    const int frames = validAverageFrames(averageFrames);
    // With averageFrames at 8 and the choices 1, 2, 4, 8, 16, 32, only the item at index 3 is
    // checked. Before the menus are built the list is empty and the loop does nothing.
    for (std::size_t i = 0; i < averageFrameItems.size(); ++i)
        averageFrameItems[i]->setChecked(averageFrameChoices[i] == frames);
}

}  // namespace varno
