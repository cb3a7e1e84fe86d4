// The main window: the spectrum graph, the waterfall history and the strip
// preview, the menus and keys that drive the program, and the start-up of the
// other windows.
//
// One class over several files by concern: mainwindow.cpp (life, controls,
// start-up, requests, close), mainwindow_menus.cpp (menus, keyboard, the
// camera and help items), mainwindow_graph.cpp (graph layout, analysis
// commands, zoom, mouse on the graph), mainwindow_history.cpp (history and
// freeze), mainwindow_export.cpp (text file, image, clipboard),
// mainwindow_configuration.cpp (loading configurations, their folder),
// mainwindow_overlays.cpp (spectrum files opened over the graph, the recent
// files), mainwindow_session.cpp (the session kept for the next start).
#pragma once

#include "core/recentfiles.h"
#include "core/sessionstate.h"
#include "core/viewcommands.h"
#include "gui/imageview.h"
#include "gui/spectrumgraph.h"
#include "gui/spectrumgraph_overlays.h"

#include <QMainWindow>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QFileDialog;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace varno {

class StatusLine;

class Thlokno : public QMainWindow {
    Q_OBJECT
public:
    // --- life ---
    explicit Thlokno(QWidget* parent = nullptr);
    ~Thlokno() override;

    // --- controls ---
    QStatusBar* StstBar = nullptr;
    QGroupBox* measspgb = nullptr;
    TImageView* GrafIM = nullptr;
    QGroupBox* fallgb = nullptr;
    TImageView* fallIMG = nullptr;
    QFrame* histbevel = nullptr;
    QPushButton* Histla = nullptr;
    QGroupBox* livegb = nullptr;
    TImageView* stripIMG = nullptr;
    QMenuBar* HlavneMenu = nullptr;
    QMenuBar* helpBar = nullptr;  // holds the right-justified Help menu
    QTimer* Timer1 = nullptr;

    // --- menus ---
    QMenu* filemn = nullptr;
    QMenu* measurementmn = nullptr;
    QMenu* viewmn = nullptr;
    QMenu* cameramn = nullptr;
    QMenu* helpmn = nullptr;
    QMenu* vertzommn = nullptr;
    QMenu* MenuItem24 = nullptr;  // "Saved configurations ..."
    QMenu* recentmn = nullptr;    // "Open &Recent"
    QMenu* overlaysmn = nullptr;  // "&Overlays"

    // --- menu items, menu by menu ---
    // File
    QAction* openspectrummn = nullptr;
    QAction* saveimgmn = nullptr;
    QAction* savetxtmn = nullptr;
    QAction* savecsvmn = nullptr;
    QAction* graphtoclipmn = nullptr;
    QAction* closemn = nullptr;
    // Measurement
    QAction* freezemn = nullptr;
    QAction* MenuItem12 = nullptr;
    QAction* MenuItem8 = nullptr;
    QAction* MenuItem10 = nullptr;
    QAction* MenuItem9 = nullptr;
    QAction* MenuItem16 = nullptr;
    QAction* MenuItem17 = nullptr;
    QAction* relativemn = nullptr;
    QAction* currtorelative = nullptr;
    QAction* MenuItem22 = nullptr;
    QAction* storedarkmn = nullptr;
    QAction* storeblankmn = nullptr;
    QAction* cleardarkblankmn = nullptr;
    QAction* showintensitymn = nullptr;
    QAction* showtransmittancemn = nullptr;
    QAction* showabsorbancemn = nullptr;
    QMenu* averageframesmn = nullptr;
    std::vector<QAction*> averageFrameItems;  // 1, 2, 4, 8, 16, 32
    // View
    QAction* showreferencemn = nullptr;
    QAction* ShowMousePosMN = nullptr;
    QAction* showmeanmn = nullptr;
    QAction* horfiltermn = nullptr;
    QAction* showfilteredmn = nullptr;
    QAction* showmaxmn = nullptr;
    QAction* showredmn = nullptr;
    QAction* showgreenmn = nullptr;
    QAction* showbluemn = nullptr;
    QAction* colourfiltwmn = nullptr;
    QAction* MenuItem29 = nullptr;
    QAction* MenuItem30 = nullptr;
    QAction* MenuItem32 = nullptr;
    QAction* graphlinesmn = nullptr;
    QAction* blackgraphmn = nullptr;
    QAction* defaultgracmn = nullptr;
    QAction* whitegrafmn = nullptr;
    QAction* peakdetectmn = nullptr;
    QAction* agressivefiltermn = nullptr;
    QAction* DoubleMN = nullptr;
    QAction* vertzlevelmn = nullptr;
    QAction* vzoominmn = nullptr;
    QAction* vzoomoutmn = nullptr;
    QAction* fitymn = nullptr;  // "Fit &Y to Data"
    QAction* showtotal = nullptr;
    QAction* removealloverlaysmn = nullptr;  // in "&Overlays", after one submenu per overlay
    // Camera
    QAction* connectcammn = nullptr;
    QAction* camnamemn = nullptr;
    QAction* MenuItem35 = nullptr;
    QAction* MenuItem28 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* showcameralivemn = nullptr;
    QAction* previewstripmn = nullptr;
    QAction* usecalcumn = nullptr;
    // Help
    QAction* aboutmn = nullptr;
    QAction* MenuItem33 = nullptr;
    QAction* MenuItem34 = nullptr;
    QAction* showcpumn = nullptr;

    QActionGroup* cursorGroup = nullptr;  // radio group 1
    QActionGroup* viewGroup = nullptr;    // radio group 4: colourise and background
    QActionGroup* displayGroup = nullptr;  // intensity, transmittance, absorbance
    QActionGroup* averageGroup = nullptr;  // "Average frames"

    // --- module state ---
    bool startingUp = true;
    int temperatureSensor = -1;

    // Asked before closing while a camera is connected; true means Yes.
    std::function<bool()> askTerminate;

    // --- pictures other windows write ---
    QImage& graphImage() { return GrafIM->picture(); }
    QImage& stripImage() { return stripIMG->picture(); }
    QImage& historyImage() { return fallIMG->picture(); }
    // Size of the strip preview (control and bitmap).
    void setStripImageSize(int width, int height);
    // Width of the waterfall (control and bitmap); its height stays.
    void setHistoryImageWidth(int width);

    // --- what the graph and the other windows read, and the status bar ---
    bool frozen() const;
    GraphSwitches graphSwitches() const;
    QString statusText() const;
    void setStatusText(const QString& text, bool repaintNow = false);
    // A message the user must know (a refusal, a failed save, stored spectra
    // dropped): it stands against hints and read-outs for a while.
    void showImportantStatus(const QString& text);
    // A hint or read-out, shown unless such a message stands.
    void showPassingStatus(const QString& text);
    StatusLine* statusLine() const;
    // The graph frame's hint on taking the cursor away, shown only while
    // there is a cursor.
    void updateCursorHint();

    // --- operations behind the window messages ---
    // recordHistory false: the graph alone, the waterfall and the history
    // left as they are (a graph redrawn without a new frame).
    void RedrawGraph(bool recordHistory = true);
    void LayoutGraph();
    // On a graph not drawn yet: a black picture with a hint on how to
    // start, which depends on whether a camera is connected.
    void showGraphHint();
    // The hint the graph shows; empty once it has been drawn.
    QString graphHint() const { return graphDrawn_ ? QString() : graphHint_; }
    // The widget the controls lie on, inside the window's scroll area.
    QWidget* clientArea() const { return client_; }
    void createOtherWindows();
    // Refills "Saved configurations ..." with one entry per saved
    // configuration in savedConfigList.
    void MenuItem24Click();
    // The "Saved configurations ..." entries as the folder holds them now,
    // or the disabled "No saved configurations found!" entry: the submenu is
    // never left empty.
    void fillSavedConfigurationsMenu();

    // --- keyboard (the window sees every key first) ---
    void FormKeyDown(QKeyEvent* e);
    void FormKeyPress(QChar key);

    // --- history and freeze ---
    void selectHistoryLine();
    void freezemnClick();
    void histlaClick();
    void fallIMGClick(QPoint pos);
    void fallIMGDblClick();
    void fallIMGMouseWheelDown();
    void fallIMGMouseWheelUp();
    void histbevelMouseWheelDown();
    void histbevelMouseWheelUp();

    // --- analysis commands: reference, cursor, relative mode, colours, size, zoom ---
    void MenuItem12Click();
    void MenuItem8Click();
    void MenuItem10Click();
    void MenuItem9Click();
    void MenuItem16Click();
    void MenuItem17Click();
    void relativemnClick();
    void currtorelativeClick();
    void MenuItem22Click();
    void colourfiltwmnClick();
    void MenuItem29Click();
    void MenuItem30Click();
    void MenuItem32Click();
    void blackgraphmnClick();
    void defaultgracmnClick();
    void whitegrafmnClick();
    void agressivefiltermnClick();
    void DoubleMNClick();
    void vzoominmnClick();
    void vzoomoutmnClick();

    // --- dark and blank spectra, display modes, frame averaging
    //     (mainwindow_absorbance.cpp) ---
    void storedarkmnClick();
    void storeblankmnClick();
    void cleardarkblankmnClick();
    // One of the three display items chosen (its check mark already set).
    void displayModeClick();
    // Enables the transmittance and absorbance items only while a blank is
    // stored, and goes back to the intensity when it is dropped.
    void updateDisplayModeItems();
    void averageFramesClick(int frames);
    // Checks the "Average frames" item of averageFrames.
    void showAverageFrames();
    GraphMode graphMode() const;

    // --- mouse on the graph ---
    void ShowMousePosMNClick();
    void GrafIMClick(QPoint pos);
    void GrafIMMouseMove(QPoint pos);
    void GrafIMMouseLeave();
    void GrafIMMouseWheelDown();
    void GrafIMMouseWheelUp();
    void measspgbClick();
    // A press at from and a release at to over the graph: a drag across
    // the plot zooms the wavelength axis to the stretch dragged, anything
    // shorter is a click.
    void GrafIMRelease(QPoint from, QPoint to);
    // Double click or Escape: the whole wavelength range again.
    void resetHorizontalZoom();
    // "Fit Y to Data": the transmittance or absorbance axis fitted to the
    // curves shown (the live one and the files'), with a margin.
    void fityClick();

    // --- the graph's view ---
    // Whether the graph shows opened files alone, on their own wavelength
    // axis: no camera connected and none has given a spectrum yet.
    bool showsFilesAlone() const;
    // The stretch of the wavelength axis the user zoomed to: strip columns,
    // or nm while the graph shows files alone; none for the whole range.
    std::optional<AxisRange> horizontalZoom() const;
    // The ratio mode's y range as last fitted; none: the fixed range.
    std::optional<AxisRange> fittedValues() const { return fittedValues_; }

    // --- other items: strip preview, CPU read-out, camera, windows, help ---
    void previewstripmnClick();
    void showcpumnClick();
    void Timer1Timer();
    void closemnClick();
    void connectcammnClick();
    void showcameralivemnClick();
    void MenuItem4Click();
    void MenuItem2Click();
    void showtotalClick();
    void MenuItem34Click();
    void aboutmnClick();

    // --- export: text file, image, clipboard ---
    void saveimgmnClick();
    void savetxtmnClick();
    void savecsvmnClick();
    void graphtoclipmnClick();
    // Made on first use; they keep the folder last saved into.
    QFileDialog* savespectrumdg = nullptr;
    QFileDialog* savesppicd = nullptr;
    QFileDialog* savecsvdg = nullptr;
    // Runs a prepared save dialog: the chosen file name, empty when cancelled.
    std::function<QString(QFileDialog& dialog)> runSaveDialog = &Thlokno::execSaveDialog;
    // Tells the user that an export file could not be written.
    std::function<void(const QString& text)> showFileError = [this](const QString& text) {
        showFileErrorBox(text);
    };

    // --- spectrum files over the graph, recently opened files (mainwindow_overlays.cpp) ---
    void openspectrummnClick();
    // Reads the file and lays it over the graph; false, with a message
    // naming the file and the line, when it cannot be read, or when the
    // graph holds as many overlays as it can.
    bool openSpectrumFile(const QString& fileName);
    // An entry of "Open &Recent": a file that no longer exists leaves the
    // list with a message.
    void recentFileClick(const QString& fileName);
    void setOverlayVisible(int index, bool visible);
    void removeOverlay(int index);
    void removeAllOverlays();
    // The overlay's drawn values become the reference wave ("Show
    // Reference wave"), whole levels, 0 where the file does not reach.
    void useOverlayAsReference(int index);
    // The overlay's columns become the relative mode's base, each live wave
    // from the file's column of that wave (other programs' files: their
    // drawn column for every wave), 0 where the file does not reach.
    void useOverlayInRelative(int index);
    // The overlay becomes the blank of the transmittance and absorbance
    // modes, on the strip's columns as they are now (core/blankfromfile.h:
    // a CSV export's stored blank, else the program's own files channel by
    // channel, another program's column for all three, each as the light
    // above the file's dark with the dark stored now put under it). Columns
    // the file does not reach stay undefined.
    void useOverlayAsBlank(int index);
    const SpectrumOverlays& overlays() const { return overlays_; }
    const RecentFiles& recentFiles() const { return recentFiles_; }
    // The list as a configuration file gives it; the menu follows.
    void setRecentFiles(const RecentFiles& files);
    QFileDialog* openspectrumdg = nullptr;  // made on first use; keeps its folder
    // Runs the prepared open dialog: the chosen file name, empty when cancelled.
    std::function<QString(QFileDialog& dialog)> runOpenDialog = &Thlokno::execSaveDialog;
    // The entries of the two submenus as the lists hold them now; disabled
    // when there is nothing to list.
    void fillOverlaysMenu();
    void fillRecentMenu();
    // An overlay's "S&pectrum" choice, for another program's file of several.
    void addSpectrumChoice(QMenu* sub, int index);

    // --- configuration files: loading the default and the saved ones, their folder
    //     (mainwindow_configuration.cpp) ---
    void MenuItem35Click();
    void MenuItem33Click();
    // An entry of "Saved configurations ...": index into savedConfigList.
    void savedConfigurationClick(int index);
    // "Do you want to load configuration?" with Yes and No; true means Yes.
    std::function<bool(const QString& text)> askLoadConfiguration = [this](const QString& text) {
        return loadQuestionBox(text);
    };
    // Opens a folder in the desktop's file manager.
    std::function<void(const QString& folder)> openFolder = &Thlokno::openFolderInDesktop;
    bool loadQuestionBox(const QString& text);
    static void openFolderInDesktop(const QString& folder);

    // --- the session the next start finds again (mainwindow_session.cpp) ---
    // After a configuration file has been applied to the windows: a load the
    // user chose (replaceSessionAtLoad set) replaces the session with what it
    // loaded; any other reading (the start, a refresh of the device list)
    // has the session laid over it. From then on the session is kept.
    void configurationApplied();
    // Before a configuration file is applied: what changed since the
    // session was written last goes into it, and nothing more until the
    // file and the session are both laid over the windows.
    void configurationComing();
    bool replaceSessionAtLoad = false;
    // Writes the session file if anything it remembers has changed since it
    // was written last; before the start has read it, nothing.
    void keepSession();
    SessionState sessionState() const;

protected:
    // --- requests, start-up, close, keys and mouse seen first, totaliser placement ---
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    // --- building ---
    void buildControls();
    void buildMenus();
    void buildAbsorbanceMenus();
    void appendKeyHints();

    // --- steps several handlers share ---
    void takeReference(int slot);
    void chooseBackground(const QAction* item, const QColor& colour);
    void layOutNowAndAfterPause();
    void setZoom(double zoom);
    void stepHistoryLine(int step);
    void nudgeCursor(int step);
    static QString execSaveDialog(QFileDialog& dialog);
    void showFileErrorBox(const QString& text);
    void reportSaveError(const QString& text);

    // --- placement: the totaliser beside the window ---
    void placeTotaliser();
    // On a screen without room beside the window the totaliser lies over
    // it: it is raised in front rather than left hidden behind.
    void keepTotaliserInFront();
    void buildOverlayMenus();
    // After a change to the overlays: the menu, and the graph redrawn when
    // no frame will redraw it.
    void overlaysChanged();
    void redrawWithoutFrame();
    // The narrowest the window may be laid out: every menu title shown.
    int menuBarWidth() const;

    // After a zoom: the cursor kept on the axis position it stood on
    // (negative: none).
    void followCursor(double position);
    // The view's parts the switches carry (graphSwitches).
    void applyGraphView(GraphSwitches& s) const;
    // The ratio modes' y range fitted to the curves shown now; none when
    // nothing is shown in a ratio mode.
    std::optional<AxisRange> fitValuesToData() const;
    // The intensities shown (the normal variant's curves and files) fitted,
    // on the user's request; none in relative mode or double size.
    std::optional<AxisRange> fitLevelsToData() const;

    GraphCanvas graphCanvas_;
    // Whether a frame's spectrum has been drawn since the window began.
    bool liveDrawn_ = false;
    // Whether the graph was last laid out for files alone.
    bool laidOutForFiles_ = false;
    // The plot's width where the window cut the graph to its screen; 0
    // where the graph has its designed width.
    int plotWidth_ = 0;
    std::optional<AxisRange> zoomColumns_;
    std::optional<AxisRange> zoomNm_;
    std::optional<AxisRange> fittedValues_;
    // The mode the y range was fitted in; a new mode is fitted anew.
    GraphMode fittedMode_ = GraphMode::Intensity;
    // The controls at the size the layout gives them, in the window's
    // scroll area.
    QWidget* client_ = nullptr;
    // Whether the graph has been drawn since the window began (the frames
    // ask for every redraw); until then it shows how to start instead.
    bool graphDrawn_ = false;
    QString graphHint_;
    SpectrumOverlays overlays_;
    RecentFiles recentFiles_;
    void applySession(const SessionState& state);
    SessionKeeper session_;
    QTimer* sessionTimer_ = nullptr;
};

extern Thlokno* hlokno;

}  // namespace varno
