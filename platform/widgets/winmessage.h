// Window messages between the program's windows: a message with its two parameters, posted to
// a window's queue or sent to it at once, as Qt events that the window's event() takes apart;
// the message numbers registered by name; and the application's main window.
#pragma once

#include <QEvent>

#include "platform/base/wintypes.h"

class QWidget;

namespace win {

using WPARAM = UINT_PTR;
using LPARAM = INT_PTR;
using LRESULT = INT_PTR;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_APP = 0x8000;

constexpr WORD LOWORD(UINT_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(UINT_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}

// A window message as a Qt event.
class MessageEvent : public QEvent {
public:
    MessageEvent(UINT message, WPARAM wParam, LPARAM lParam);
    static QEvent::Type EventType();

    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;  // what the window's handler answers
};

// Queues the message for the window; it is handled when the window's thread next runs its event
// loop. FALSE for a null window.
BOOL PostMessage(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam);
// Hands the message to the window now and returns the handler's answer; 0 for a null window or
// a message it does not handle.
LRESULT SendMessage(QWidget* window, UINT message, WPARAM wParam, LPARAM lParam);

// The number of a message known by name to every window of the process: the same name always
// gives the same number, from 0xC000 up. 0 for an empty name.
UINT RegisterWindowMessage(LPCSTR name);

// Sends the message to every top-level window of the program.
void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);

// The application's main window, which receives commands that name no other target.
QWidget* AfxGetMainWnd();
void SetMainWnd(QWidget* window);

}  // namespace win
