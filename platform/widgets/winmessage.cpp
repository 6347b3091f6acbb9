#include "platform/widgets/winmessage.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

namespace win {

MessageEvent::MessageEvent(UINT message_, WPARAM wParam_, LPARAM lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_) {}

QEvent::Type MessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

BOOL PostMessage(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return FALSE;
    }
    QCoreApplication::postEvent(window, new MessageEvent(message, wParam, lParam));
    return TRUE;
}

LRESULT SendMessage(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    MessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(window, &event);
    return event.result;
}

UINT RegisterWindowMessage(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    static std::map<std::string, UINT> registered;
    const auto [it, added] =
        registered.emplace(name, 0xC000 + static_cast<UINT>(registered.size()));
    return it->second;
}

void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        SendMessage(window, message, wParam, lParam);
    }
}

namespace {
QPointer<QWidget>& MainWindow() {
    static QPointer<QWidget> window;
    return window;
}
}  // namespace

QWidget* AfxGetMainWnd() {
    return MainWindow().data();
}

void SetMainWnd(QWidget* window) {
    MainWindow() = window;
}

}  // namespace win
