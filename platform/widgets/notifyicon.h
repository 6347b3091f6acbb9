// Icons in the desktop's notification area (the system tray), whichever protocol the desktop
// speaks: the XEmbed system tray or StatusNotifierItem over D-Bus. An icon belongs to a window
// and a number; its mouse activity reaches that window as the icon's callback message, with the
// number in wParam and the mouse message in lParam:
//   a context request (right button)                       WM_RBUTTONUP
//   a double click (XEmbed)                                WM_LBUTTONDBLCLK
//   a single click: on XEmbed                              WM_LBUTTONUP
//                   on StatusNotifierItem (Activate)       WM_LBUTTONDBLCLK, since that
//                                                          protocol has no double click
// When a tray host appears or restarts (its icons are then gone), every top-level window of the
// program receives the registered message "TaskbarCreated".
#pragma once

#include <QIcon>
#include <QRect>

#include "platform/base/wintypes.h"
#include "platform/widgets/winmessage.h"

class QMenu;
class QWidget;

namespace win {

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

// The icon's record. cbSize is kept as the caller sets it; hWnd and uID name the icon.
struct NOTIFYICONDATA {
    DWORD cbSize = 0;
    QWidget* hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    QIcon hIcon;
    CHAR szTip[128] = {};
};

// Adds, changes or deletes an icon. NIM_ADD fails when no tray host is present; adding an icon
// that exists puts it up again (after its host restarted). NIM_MODIFY and NIM_DELETE fail for an
// icon that does not exist.
BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);

// Whether the program's icons speak StatusNotifierItem, whose host draws an icon's menu itself:
// such an icon gets no context request, its menu is handed over in advance (SetTrayIconMenu).
// Decided once, when the first icon is made, as the toolkit decides it.
bool TrayHostShowsMenus();

// Hands the menu of an icon to a host that draws menus itself. As the host opens it, the owner
// receives WM_INITMENUPOPUP (the menu in wParam); a chosen item reaches the owner as WM_COMMAND,
// followed by WM_NULL. The menu must outlive the icon or be handed over again. FALSE when there
// is no such icon or its host shows no menus.
BOOL SetTrayIconMenu(QWidget* window, UINT id, QMenu* menu, QWidget* owner);

// Whether a tray host is present now.
bool IsTrayAvailable();

// The icon's place on the screen; an empty rectangle when the host does not tell (the
// StatusNotifierItem protocol never does) or there is no such icon.
QRect TrayIconRect(QWidget* window, UINT id);

// The place of the first of the program's icons whose place the host tells; empty when none.
QRect TrayIconsArea();

// The tooltip an icon shows; for tests and the accessibility of the tray.
QString TrayIconTip(QWidget* window, UINT id);

}  // namespace win
