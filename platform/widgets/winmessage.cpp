/*
 * Carries window messages as Qt events: PostMessage queues a heap-allocated MessageEvent for the
 * window's event loop, while SendMessage dispatches one from the stack at once and returns the
 * result the handler wrote into it. Registered names and the main window live in function-local
 * statics.
 */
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
    // Registered on first call and shared by every MessageEvent, so a handler recognises them all
    // by this one type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

BOOL PostMessage(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return FALSE;
    }
    // Qt takes ownership of the posted event and deletes it after delivery.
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
    // emplace keeps an existing entry, so a repeated name returns its first number; the third new
    // name gets 0xC002.
    const auto [it, added] =
        registered.emplace(name, 0xC000 + static_cast<UINT>(registered.size()));
    return it->second;
}

void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A window's handler may delete other windows of the list (a tray icon put up again replaces
    // its own window): each is looked at again before it is sent to.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        windows.append(window);
    }
    for (const QPointer<QWidget>& window : windows) {
        if (window != nullptr) {
            SendMessage(window.data(), message, wParam, lParam);
        }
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
    // The QPointer turns null when the window is destroyed, so AfxGetMainWnd then returns null.
    MainWindow() = window;
}

}  // namespace win
