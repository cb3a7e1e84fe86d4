// Closing the main window while a camera is connected: the capture must
// either keep running untouched or be released with the device closed.
#include "test_camerawindow_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace varno {
namespace {

using testsupport::CameraWindowTest;

class ClosingWithACamera : public CameraWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // Answers the program's own question box as soon as it is up; the box
    // runs its own event loop, so the answer has to come from a timer.
    void answerTheQuestion(QMessageBox::StandardButton answer)
    {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box == nullptr || !box->isVisible())
                    continue;
                questions.push_back(box->text());
                poll->deleteLater();
                poll->stop();
                box->button(answer)->click();
                return;
            }
        });
        poll->start(5);
    }

    QStringList questions;
};

TEST_P(ClosingWithACamera, AsksAndOnlyYesReleasesTheCapture)
{
    const bool yes = GetParam();
    const auto webcam = addCamera(0, "Webcam");
    start();
    connect();
    ASSERT_TRUE(CameraConnected());
    ASSERT_TRUE(waitFrames(2));

    window->askTerminate = programAskTerminate;
    answerTheQuestion(yes ? QMessageBox::Yes : QMessageBox::No);
    EXPECT_EQ(window->close(), yes);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Do you want to terminate application?")});
    EXPECT_EQ(window->isVisible(), !yes);
    EXPECT_EQ(CameraConnected(), !yes);
    if (yes) {
        EXPECT_EQ(webcam->openCount(), 0);
        EXPECT_FALSE(webcam->streaming());
    } else {
        EXPECT_EQ(webcam->openCount(), 1);
        EXPECT_TRUE(waitFrames(2)) << "the capture stopped although the close was cancelled";
    }
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosingWithACamera, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Yes" : "No");
                         });

}  // namespace
}  // namespace varno
