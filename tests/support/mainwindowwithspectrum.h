// The main window on a fixture machine, as the file commands' tests want
// it: the lamp's spectrum in the first-start strip (717 × 5 columns, 400 to
// 850 nm), drawn once; the file dialogs answer with `chosen` (empty
// cancels) and error messages are kept in `messages` instead of shown.
#pragma once

#include "core/sharedstate.h"
#include "fixturemachine.h"
#include "gui/mainwindow.h"
#include "privateqtsettings.h"
#include "syntheticspectrum.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace varno::testsupport {

class MainWindowWithSpectrum : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSharedState();
        ASSERT_TRUE(machine.isValid());
        ASSERT_TRUE(files.isValid());
        window = std::make_unique<Thlokno>();
        window->show();
        QCoreApplication::processEvents();  // the other windows
        QCoreApplication::processEvents();  // the camera window's start-up
        lowNm = 400;
        highNm = 850;
        setUpStrip(*window, 717, 5);
        fillLampSpectrum();
        window->RedrawGraph();
        window->runSaveDialog = [this](QFileDialog&) { return chosen; };
        window->runOpenDialog = [this](QFileDialog&) { return chosen; };
        window->showFileError = [this](const QString& text) { messages << text; };
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        resetSharedState();
    }

    QString path(const QString& name) const { return files.filePath(name); }

    FixtureMachine machine;
    PrivateQtSettings qtSettings;
    QTemporaryDir files;
    std::unique_ptr<Thlokno> window;
    QString chosen;  // what the user picks in a file dialog; empty cancels
    QStringList messages;
};

}  // namespace varno::testsupport
