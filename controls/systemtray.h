// The program's icon in the notification area, and the window operations that move a window
// into the tray (off the screen and the taskbar) and back.
//
// The icon's state:
//   constructed, no icon   hidden, deleted
//   icon shown             -
//   add failed             hidden, deleted, re-add pending   (no tray host was there)
//   deleted                hidden, deleted
// When a tray host appears or restarts ("TaskbarCreated"), a shown icon is added again, and an
// icon whose add failed is added now, so that a program started before its panel still gets its
// icon.
#pragma once

#include <QRect>
#include <QWidget>

#include <memory>

#include "platform/widgets/notifyicon.h"
#include "platform/widgets/popupmenu.h"
#include "platform/widgets/winmessage.h"

class QMenu;

class CSystemTray : public QWidget {
public:
    CSystemTray();
    ~CSystemTray() override;
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Adds the icon; its mouse activity reaches parent as message, with id in wParam. The
    // tooltip is cut to 127 bytes. True when the icon was added.
    bool CreateTrayIcon(QWidget* parent, win::UINT message, const char* tooltip, const QIcon& icon,
                        win::UINT id);
    void DeleteTrayIcon();
    // The tray host was (re)started and holds no icons.
    win::LRESULT OnTaskbarRestart();
    // The desktop's work area changed.
    void OnSettingChange(win::UINT action, const char* section);
    void ReaddIconIfPending();

    // A mouse notification from the icon: a right click opens the first popup of the menu whose
    // number is the icon's identifier; a double click sends the default command. 1 when handled.
    virtual win::LRESULT OnTrayCallback(win::WPARAM wParam, win::LPARAM lParam);
    // Called with the popup just before it shows.
    virtual void PrepareTrayMenu(QMenu* menu);

    bool IsIconShown() const { return !m_iconHidden; }
    bool IconHidden() const { return m_iconHidden; }
    bool IconDeleted() const { return m_iconDeleted; }
    bool ReaddPending() const { return m_readdPending; }
    const win::NOTIFYICONDATA& IconRecord() const { return m_iconRecord; }

    static constexpr win::UINT SPI_SETWORKAREA = 47;

protected:
    bool event(QEvent* event) override;

private:
    bool Add();
    // For a tray host that draws menus itself: the menu it shows, made ready as for a right
    // click.
    void PublishMenu();
    QWidget* CommandTarget() const;

    std::unique_ptr<win::CMenu> m_hostMenu;
    win::NOTIFYICONDATA m_iconRecord{};
    bool m_trayAvailable = false;
    bool m_iconHidden = true;
    bool m_iconDeleted = true;
    bool m_readdPending = false;
    win::UINT m_addFlags = 0;
    win::UINT m_defaultCommand = 0;
    bool m_defaultIsPosition = false;
    QWidget* m_commandWnd = nullptr;
    static win::UINT m_tipLimit;
};

// Whether the desktop animates windows into and out of the tray.
bool IsWindowAnimationOn();
// The screen rectangle of the tray icons' area: the program's icon where the tray tells its
// place, else a 150 x 30 box in the bottom-right corner of the work area.
void FindTrayArea(QRect* rect);
// Takes the window off the taskbar. On this desktop a window that is not shown has no taskbar
// entry, so nothing more is needed; true.
bool DetachFromTaskbar(QWidget* window);
// Hides the window into the tray, with the flying rectangle when the desktop animates windows or
// force is true.
void HideToTray(QWidget* window, bool force);
// Brings the window back from the tray (or to the front when it is shown) and activates it.
void ShowFromTray(QWidget* window, bool force);
