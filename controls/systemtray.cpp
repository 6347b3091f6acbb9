/*
 * Keeps the program's notification-area icon in one record that CreateTrayIcon fills and Add hands
 * to the shell, and tracks the outcome in three flags: hidden, deleted and re-add pending.
 * DeleteTrayIcon, ReaddIconIfPending and OnTaskbarRestart each move those flags according to
 * whether the shell accepts the record. A widget that is never shown receives the host's restart
 * message through event, and the primary screen's work-area changes through a connection. Both
 * paths end in ReaddIconIfPending. Mouse notifications go through OnTrayCallback to the command
 * target, which is the explicit command window or else the main window. The free functions hide a
 * window into the tray area and show it again, optionally with a flying rectangle.
 */
#include "controls/systemtray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "platform/widgets/animatedrects.h"
#include "platform/widgets/popupmenu.h"

win::UINT CSystemTray::m_tipLimit = 128;

namespace {

constexpr win::DWORD kIconRecordSize = 504;
const win::UINT kTaskbarCreated = win::RegisterWindowMessage("TaskbarCreated");

}  // namespace

CSystemTray::CSystemTray() : QWidget(nullptr) {
    // The widget exists only to receive messages, so it must never appear on screen.
    setAttribute(Qt::WA_DontShowOnScreen);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A work-area change is treated as the SPI_SETWORKAREA setting change, which re-adds a
        // shown icon.
        connect(screen, &QScreen::availableGeometryChanged, this,
                [this] { OnSettingChange(SPI_SETWORKAREA, nullptr); });
    }
}

CSystemTray::~CSystemTray() {
    DeleteTrayIcon();
}

bool CSystemTray::CreateTrayIcon(QWidget* parent, win::UINT message, const char* tooltip,
                                 const QIcon& icon, win::UINT id) {
    // Every desktop this runs on has a notification-area protocol; whether a host is there is
    // what the add finds out.
    m_trayAvailable = true;
    // The limit is static, so resetting it here affects every instance.
    m_tipLimit = 128;
    m_iconRecord = {};
    m_iconRecord.cbSize = kIconRecordSize;
    m_iconRecord.hWnd = parent;
    m_iconRecord.uID = id;
    m_iconRecord.uFlags = win::NIF_MESSAGE | win::NIF_ICON | win::NIF_TIP;
    m_iconRecord.uCallbackMessage = message;
    m_iconRecord.hIcon = icon;
    if (tooltip != nullptr) {
        // Keeps at most m_tipLimit - 1 bytes so the terminator still fits: a 200-byte tooltip
        // keeps 127 bytes, with the terminator at index 127.
        const std::size_t length = std::min<std::size_t>(std::strlen(tooltip), m_tipLimit - 1);
        std::memcpy(m_iconRecord.szTip, tooltip, length);
        m_iconRecord.szTip[length] = '\0';
    }
    m_iconHidden = false;
    // DeleteTrayIcon zeroes uFlags, so the flags of the first add are kept here for later re-adds.
    m_addFlags = m_iconRecord.uFlags;
    const bool added = Add();
    // A refused add sets all three flags, which is the state OnTaskbarRestart recognises as a
    // failed first add; a successful add clears all three.
    m_iconHidden = m_iconDeleted = m_readdPending = !added;
    return added;
}

bool CSystemTray::Add() {
    const bool added = win::Shell_NotifyIcon(win::NIM_ADD, &m_iconRecord) != 0;
    // The menu is published only after a successful add, and only to hosts that draw menus
    // themselves.
    if (added && win::TrayHostShowsMenus()) {
        PublishMenu();
    }
    return added;
}

QWidget* CSystemTray::CommandTarget() const {
    // May return null when neither window exists; OnTrayCallback checks for this.
    return m_commandWnd != nullptr ? m_commandWnd : win::AfxGetMainWnd();
}

void CSystemTray::PublishMenu() {
    auto menu = std::make_unique<win::CMenu>();
    // The menu resource number is the icon identifier cut to 16 bits.
    QMenu* popup =
        menu->LoadMenu(static_cast<win::WORD>(m_iconRecord.uID)) ? menu->GetSubMenu(0) : nullptr;
    // When there is no menu, nothing is published and any earlier published menu is kept.
    if (popup == nullptr) {
        return;
    }
    win::SetMenuDefaultItem(popup, m_defaultCommand, m_defaultIsPosition);
    PrepareTrayMenu(popup);
    win::SetTrayIconMenu(m_iconRecord.hWnd, m_iconRecord.uID, popup, CommandTarget());
    // The host may lay the menu out before it says it opens it: its items show their states
    // from the start.
    win::SendMessage(CommandTarget(), win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(popup),
                     0);
    // Storing the menu keeps the published popup alive after this call; any previously stored menu
    // is released here.
    m_hostMenu = std::move(menu);
}

void CSystemTray::DeleteTrayIcon() {
    // Cleared first, so a later work-area change or restart does not re-add the icon even when the
    // delete itself is skipped.
    m_readdPending = false;
    // Nothing is sent before the first CreateTrayIcon, or when the icon is already deleted.
    if (!m_trayAvailable || m_iconDeleted) {
        return;
    }
    m_iconRecord.uFlags = 0;
    if (win::Shell_NotifyIcon(win::NIM_DELETE, &m_iconRecord) != 0) {
        // The flags change only when the shell confirms the delete; otherwise the icon still
        // counts as shown.
        m_iconHidden = m_iconDeleted = true;
    }
}

void CSystemTray::ReaddIconIfPending() {
    // A hidden icon is never re-added here, so a failed first add waits for OnTaskbarRestart
    // instead.
    if (m_readdPending && !m_iconHidden) {
        m_iconRecord.uFlags = m_addFlags;
        const bool added = Add();
        m_iconHidden = m_readdPending = !added;
    }
}

win::LRESULT CSystemTray::OnTaskbarRestart() {
    // An icon whose first add found no tray is added now that a tray is there: a program must
    // not stay without its icon because it started before the desktop's panel.
    const bool addFailed = m_iconHidden && m_iconDeleted && m_readdPending;
    if (addFailed) {
        m_iconHidden = false;
    }
    // A shown icon (all flags false) is simply re-added; a deleted but not failed icon stays out,
    // because it is hidden.
    m_readdPending = true;
    ReaddIconIfPending();
    if (addFailed) {
        m_iconDeleted = m_iconHidden;
        m_readdPending = m_iconHidden;
    }
    return 0;
}

void CSystemTray::OnSettingChange(win::UINT action, const char* /*section*/) {
    if (action == SPI_SETWORKAREA) {
        // Only a shown icon is marked for re-add; a hidden icon has its pending flag cleared.
        m_readdPending = !m_iconHidden;
        ReaddIconIfPending();
    }
}

win::LRESULT CSystemTray::OnTrayCallback(win::WPARAM wParam, win::LPARAM lParam) {
    // Notifications carrying another identifier are left unhandled and return 0.
    if (wParam != m_iconRecord.uID) {
        return 0;
    }
    QWidget* target = CommandTarget();
    if (target == nullptr) {
        return 0;
    }
    // The mouse message is carried in the low word of lParam.
    const win::WORD mouse = win::LOWORD(static_cast<win::UINT_PTR>(lParam));
    if (mouse == win::WM_RBUTTONUP) {
        win::CMenu menu;
        // The menu is loaded fresh for each right click and destroyed once it closes.
        if (!menu.LoadMenu(static_cast<win::WORD>(m_iconRecord.uID))) {
            return 0;
        }
        QMenu* popup = menu.GetSubMenu(0);
        if (popup == nullptr) {
            return 0;
        }
        win::SetMenuDefaultItem(popup, m_defaultCommand, m_defaultIsPosition);
        PrepareTrayMenu(popup);
        const QPoint cursor = QCursor::pos();
        // Only a visible target is raised and activated before the popup opens.
        if (target->isVisible()) {
            target->raise();
            target->activateWindow();
        }
        win::TrackPopupMenu(popup, cursor, target);
        // An empty message is posted to the target after the popup returns.
        win::PostMessage(target, win::WM_NULL, 0, 0);
        menu.DestroyMenu();
    } else if (mouse == win::WM_LBUTTONDBLCLK) {
        if (target->isVisible()) {
            target->activateWindow();
        }
        // Posts m_defaultCommand, which is 0 unless it has been set elsewhere.
        win::PostMessage(target, win::WM_COMMAND, m_defaultCommand, 0);
    }
    // Returns 1 for any notification whose identifier matches and that has a target, even for
    // mouse messages other than the two handled above.
    return 1;
}

// Does nothing by default; it is a hook for subclasses to adjust the popup.
void CSystemTray::PrepareTrayMenu(QMenu* /*menu*/) {}

bool CSystemTray::event(QEvent* event) {
    if (event->type() == win::MessageEvent::EventType()) {
        auto* message = static_cast<win::MessageEvent*>(event);
        // The restart message number was registered by name at startup; every other message goes
        // to QWidget.
        if (message->message == kTaskbarCreated) {
            message->result = OnTaskbarRestart();
            return true;
        }
    }
    return QWidget::event(event);
}

bool IsWindowAnimationOn() {
    return win::IsDesktopAnimationOn();
}

void FindTrayArea(QRect* rect) {
    if (rect == nullptr) {
        return;
    }
    const QRect icon = win::TrayIconsArea();
    // The tray's own report of its icon area is preferred whenever it is a real rectangle.
    if (icon.isValid() && !icon.isEmpty()) {
        *rect = icon;
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, the fallback is 640 x 480, which gives a box from (490, 450).
    QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    // With a work area of 0,0 1920x1040, right() is 1919, so left becomes 1770 and top becomes
    // 1010: a 150 x 30 box flush with the bottom-right corner.
    work.setLeft(work.right() + 1 - 150);
    work.setTop(work.bottom() + 1 - 30);
    *rect = work;
}

bool DetachFromTaskbar(QWidget* window) {
    // Returns true for any non-null window and false for null.
    return window != nullptr;
}

void HideToTray(QWidget* window, bool force) {
    if (window == nullptr) {
        return;
    }
    if (force || IsWindowAnimationOn()) {
        QRect area;
        FindTrayArea(&area);
        // The rectangle flies from the window's frame to the tray area before the window is
        // hidden.
        win::DrawAnimatedRects(window->frameGeometry(), area);
    }
    DetachFromTaskbar(window);
    window->hide();
}

void ShowFromTray(QWidget* window, bool force) {
    if (window == nullptr) {
        return;
    }
    if (force || IsWindowAnimationOn()) {
        QRect area;
        FindTrayArea(&area);
        win::DrawAnimatedRects(area, window->frameGeometry());
    }
    // Clears only the minimized bit, so show() restores the window while keeping any maximized
    // state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
