// The calibration window alone on a strip of 717 columns, its message boxes
// recorded instead of shown.
#pragma once

#include "core/sharedstate.h"
#include "gui/calibrationwindow.h"

#include <QMessageBox>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace varno {

struct Shown {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

class CalibrationWindowTest : public ::testing::Test {
protected:
    // The wavelength range the strip claims while the window is made.
    CalibrationWindowTest(int low, int high) : low_(low), high_(high) {}

    void SetUp() override
    {
        resetSharedState();
        stripWidth = 717;
        lowNm = low_;
        highNm = high_;
        resizeSharedArrays();
        w = std::make_unique<Tcalokno>();
        w->showMessage = [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
            shown.push_back({icon, caption, text});
        };
    }
    void TearDown() override
    {
        w.reset();
        resetSharedState();
    }

    std::unique_ptr<Tcalokno> w;
    std::vector<Shown> shown;

private:
    int low_, high_;
};

}  // namespace varno
