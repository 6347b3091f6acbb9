// Window messages: a broadcast reaches every top-level window, also when a window's handler
// deletes another one of them on the way.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "platform/widgets/winmessage.h"
#include "qtapp.h"

namespace {

class Window : public QWidget {
public:
    int received = 0;
    std::unique_ptr<QWidget> victim;  // deleted when the message arrives

protected:
    bool event(QEvent* event) override {
        if (event->type() == win::MessageEvent::EventType()) {
            ++received;
            victim.reset();
            static_cast<win::MessageEvent*>(event)->result = 7;
            return true;
        }
        return QWidget::event(event);
    }
};

TEST(WinMessage, BroadcastSurvivesAHandlerThatDeletesWindows) {
    TestApplication();
    const win::UINT message = win::RegisterWindowMessage("TaskbarCreated");
    EXPECT_EQ(win::RegisterWindowMessage("TaskbarCreated"), message);
    EXPECT_GE(message, 0xC000u);
    // The first window deletes the second when the message reaches it; whichever the broadcast
    // reaches first, nothing is sent to a deleted window.
    Window first;
    first.victim = std::make_unique<Window>();
    win::BroadcastMessage(message, 0, 0);
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(first.victim, nullptr);
    EXPECT_EQ(win::SendMessage(&first, message, 0, 0), 7);
    EXPECT_EQ(win::SendMessage(nullptr, message, 0, 0), 0);
}

}  // namespace
