// The calibration window: the table of pixel/wavelength pairs, the curve
// generated from it and the plot of that curve.
#pragma once

#include "core/calibrationcurve.h"

#include <QFrame>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>

#include <array>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace varno {

// The plot area: its caption under the plot image, and the pointer's moves.
// A panel smaller than its plot shows the plot scaled down to its own size.
class TCalibrationPanel : public QFrame {
    Q_OBJECT
public:
    explicit TCalibrationPanel(QWidget* parent = nullptr);

    QImage& plot() { return plot_; }
    const QImage& plot() const { return plot_; }

signals:
    void mouseMoved(QPoint pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QImage plot_;
    QImage scaled_;  // plot_ at the panel's size, kept between repaints
    qint64 scaledFrom_ = 0;
};

class Tcalokno : public QMainWindow {
    Q_OBJECT
public:
    explicit Tcalokno(QWidget* parent = nullptr);
    ~Tcalokno() override;

    // --- controls ---
    QPushButton* generateBT = nullptr;
    QTableWidget* nmsg = nullptr;  // row k of the pair table is grid row k − 1; the header is row 0
    TCalibrationPanel* curvpan = nullptr;
    QStatusBar* calstb = nullptr;

    // --- menus ---
    QAction* loadcalmn = nullptr;
    QAction* savecalmn = nullptr;
    QAction* closemn = nullptr;
    QAction* MenuItem3 = nullptr;  // Insert row
    QAction* MenuItem2 = nullptr;  // Delete row
    QAction* smoothmn = nullptr;
    QAction* PlotCcurvemn = nullptr;

    // --- the last Generate ---
    std::array<int, calibrationTableRows> calPixels{};
    int calPairCount = 0;
    double calMinPixel = 1000000.0, calMaxPixel = 0.0;
    double calMinNm = 1000000.0, calMaxNm = 0.0;

    // Shows a message box; tests replace it to read the message.
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)> showMessage;

    // --- handlers ---
    void generateBTClick();
    void PlotCcurvemnClick();
    void MenuItem3Click();
    void MenuItem2Click();
    void nmsgColRowInserted();
    void curvpanMouseMove(QPoint pos);
    // After a configuration load has filled the table and calCurve: the
    // plot of the loaded curve, its circles at the table's pairs.
    void curveLoaded();
    // After the strip's width changed: a plot drawn for another width is
    // drawn again, so that it does not stay at the width of a strip set
    // before the camera was connected.
    void stripWidthChanged();
    void closemnClick();

    // The table's pairs as typed, header left out.
    std::vector<CalibrationRow> tableRows() const;
    void setTableRows(const std::vector<CalibrationRow>& rows);

    // --- pairs from a lamp's known lines (calibrationwindow_lamp.cpp) ---
    QAction* lampmn = nullptr;  // Pairs from Lamp &Lines...
    // Runs the lamp dialog; tests answer it instead of a user.
    std::function<int(QDialog& dialog)> execDialog;
    void lampmnClick();
    // Finds the lines in the current spectrum, matches them to lineNm and,
    // when the match holds, replaces the table with one pair per line (and
    // one at each end of the strip, from the fit), generates the curve
    // without smoothing and puts it in use. A refusal is shown and leaves
    // table and curve as they were; the result tells which.
    bool pairsFromLampLines(const std::vector<double>& lineNm);
    // Each lamp pair's table cells and its line's residual in nm, drawn
    // beside its circle while the table row still holds those cells.
    struct LampPairNote {
        QString pixel, nm;
        double residualNm;
    };
    std::vector<LampPairNote> lampPairNotes;
    std::vector<double> pairResiduals() const;  // table row k's at index k + 1, as the plot's pairs; NaN for none

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void setClientSize(int width, int height);
    // The panel and window sized round the plot, the plot scaled down
    // where the window cut to its screen could not show it whole.
    void fitPlot();
    void insertTableRow(int at, const QString& pixel, const QString& nm);

    bool placed_ = false;
    int plottedStripWidth_ = -1;  // the strip width the shown plot was drawn for
    QWidget* client_ = nullptr;  // the controls, in a scroll area on a small screen

    // --- pairs from a lamp's known lines (calibrationwindow_lamp.cpp) ---
    void buildLampMenu(QMenu* table);
    int lampChoice_ = 0;  // the dialog opens on the lamp chosen last
    QString typedLines_;
};

extern Tcalokno* calokno;

}  // namespace varno
