// The console's commands: the tray icon's notifications, the tray menu with its update handler,
// the configured links, the About box and Exit.
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "accel/accelerationswitch.h"
#include "console/aboutdlg.h"
#include "console/fleetwingdlg.h"
#include "console/links.h"
#include "platform/widgets/popupmenu.h"
#include "settings/preferences.h"

bool CFleetwingDlg::event(QEvent* event) {
    if (event->type() == win::MessageEvent::EventType()) {
        auto* message = static_cast<win::MessageEvent*>(event);
        message->result = OnMessage(message->message, message->wParam, message->lParam);
        return true;
    }
    return QDialog::event(event);
}

win::LRESULT CFleetwingDlg::OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kTrayMessage:
            return OnTrayNotification(wParam, lParam);
        case win::WM_COMMAND:
            return OnCommand(win::LOWORD(wParam)) ? 1 : 0;
        case win::WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<QMenu*>(wParam));
            return 0;
        default:
            return 0;
    }
}

win::LRESULT CFleetwingDlg::OnTrayNotification(win::WPARAM wParam, win::LPARAM lParam) {
    if (win::LOWORD(static_cast<win::UINT_PTR>(lParam)) == win::WM_LBUTTONDBLCLK) {
        if (theAccelerationSwitch.m_accelerating) {
            m_histogram.SetSpeed(1000);
            m_picture.LoadFromResource(176, "GIF");
            m_picture.ShowPicture();
        }
        ShowFromTray(this, false);
    }
    return m_trayIcon.OnTrayCallback(wParam, lParam);
}

void CFleetwingDlg::OnInitMenuPopup(QMenu* popup) {
    if (popup == nullptr) {
        return;
    }
    for (QAction* action : popup->actions()) {
        const win::UINT command = win::CommandOf(action);
        if (command == 0) {
            continue;
        }
        win::CCmdUI item(command, action);
        OnUpdateCommand(item);
    }
}

bool CFleetwingDlg::OnUpdateCommand(win::CCmdUI& item) {
    if (item.m_nID == kRunAtStartupCommand) {
        OnUpdateRunAtStartup(item);
        return true;
    }
    return false;
}

bool CFleetwingDlg::OnCommand(win::UINT command) {
    switch (command) {
        case kAboutCommand:
            OnAbout();
            return true;
        case kRunAtStartupCommand: {
            // The state is read again just before the command runs, so the choice always flips
            // what the entry is at that moment.
            win::CCmdUI item(command, nullptr);
            OnUpdateRunAtStartup(item);
            OnRunAtStartup();
            return true;
        }
        case kExitCommand:
            OnExit();
            return true;
        default:
            break;
    }
    const std::string link = ConfiguredLink(command);
    if (!link.empty()) {
        OpenConfiguredLink(link);
        return true;
    }
    return false;
}

void CFleetwingDlg::OnRunAtStartup() {
    m_runAtStartup = !m_runAtStartup;
    SetRunEntry(m_runAtStartup);
}

void CFleetwingDlg::OnUpdateRunAtStartup(win::CCmdUI& item) {
    m_runAtStartup = IsRunEntryPresent();
    item.SetCheck(m_runAtStartup ? 1 : 0);
}

void CFleetwingDlg::OnAbout() {
    // The box has no owner, so it shows on its own, on top, while the console is hidden; the
    // console takes no input while it is open.
    CAboutDlg about;
    about.setWindowModality(Qt::ApplicationModal);
    about.DoModal();
}

void CFleetwingDlg::OnExit() {
    EndDialog(0);
}

bool CFleetwingDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_banner && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        win::PostMessage(this, win::WM_COMMAND, kBannerCommand, 0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
