// Menus made from the program's menu templates, tracked as pop-ups at a point, their commands
// delivered to an owner window as WM_COMMAND messages, and the command-update record through
// which the owner sets an item's check mark and state before the menu shows.
#pragma once

#include <QPoint>

#include <memory>

#include "platform/base/wintypes.h"
#include "platform/widgets/winmessage.h"

class QAction;
class QMenu;
class QWidget;

namespace win {

inline constexpr UINT WM_INITMENUPOPUP = 0x0117;

// The dynamic property of a menu action that holds its command.
inline constexpr char kCommandProperty[] = "cmdId";

// A menu loaded from a template: the top-level entries, popups as submenus.
class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads the program's menu of that number; false, with nothing loaded, when there is none
    // or it does not parse.
    bool LoadMenu(WORD id);
    // The popup at that top-level position; null when there is no popup there.
    QMenu* GetSubMenu(int position) const;
    void DestroyMenu();

private:
    std::unique_ptr<QMenu> m_menu;
};

// The command of a menu action; 0 for a separator or a popup.
UINT CommandOf(const QAction* action);

// Marks the item with that command (or at that position) as the menu's default; false when
// there is no such item.
BOOL SetMenuDefaultItem(QMenu* menu, UINT item, BOOL byPosition);

// Shows the popup at pos and waits for the user's choice. WM_INITMENUPOPUP (the popup in wParam)
// reaches the owner as the popup opens; the chosen command is posted to the owner as WM_COMMAND.
// Returns the chosen command, 0 when the menu was dismissed.
UINT TrackPopupMenu(QMenu* popup, QPoint pos, QWidget* owner);

// The record through which an owner's update handler sets one item's state.
class CCmdUI {
public:
    CCmdUI(UINT id, QAction* action) : m_nID(id), m_action(action) {}
    void Enable(bool on = true);
    void SetCheck(int check = 1);

    UINT m_nID;

private:
    QAction* m_action;
};

}  // namespace win
