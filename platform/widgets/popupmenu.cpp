/*
 * Builds QMenus from the program's menu templates and runs them as popups. Each command item
 * stores its number in the kCommandProperty property, which CommandOf reads back for
 * TrackPopupMenu, SetMenuDefaultItem and the tray menus. The owner window receives
 * WM_INITMENUPOPUP before a popup opens and a posted WM_COMMAND for the item chosen.
 */
#include "platform/widgets/popupmenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/qt/menutemplate.h"

namespace win {

namespace {

void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::Popup:
                // A popup entry recurses into a submenu created inside the current menu, so
                // nesting follows the template to any depth.
                AddEntries(menu->addMenu(entry.text), entry.items);
                break;
            case MenuEntry::Kind::Item:
                menu->addAction(entry.text)->setProperty(kCommandProperty, entry.id);
                break;
        }
    }
}

}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// On failure the menu already held is kept. On success it is replaced, and the old menu is
// destroyed together with its submenus.
bool CMenu::LoadMenu(WORD id) {
    const std::optional<MenuTemplate> menu = LoadMenuTemplate(id);
    if (!menu) {
        return false;
    }
    m_menu = std::make_unique<QMenu>();
    AddEntries(m_menu.get(), menu->items);
    return true;
}

QMenu* CMenu::GetSubMenu(int position) const {
    if (m_menu == nullptr || position < 0 || position >= m_menu->actions().size()) {
        return nullptr;
    }
    // Also null when the action at that position is a plain item or a separator, which count as
    // positions too.
    return m_menu->actions().at(position)->menu();
}

void CMenu::DestroyMenu() {
    m_menu.reset();
}

UINT CommandOf(const QAction* action) {
    return action != nullptr ? action->property(kCommandProperty).toUInt() : 0;
}

BOOL SetMenuDefaultItem(QMenu* menu, UINT item, BOOL byPosition) {
    if (menu == nullptr) {
        return FALSE;
    }
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const bool match =
            byPosition ? static_cast<UINT>(i) == item : item != 0 && CommandOf(actions[i]) == item;
        if (match) {
            menu->setDefaultAction(actions[i]);
            return TRUE;
        }
    }
    return FALSE;
}

UINT TrackPopupMenu(QMenu* popup, QPoint pos, QWidget* owner) {
    if (popup == nullptr) {
        return 0;
    }
    QPointer<QWidget> target(owner);
    // Connected only for this call and disconnected afterwards, so a menu tracked repeatedly
    // notifies once per opening.
    const auto connection = QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, target] {
        SendMessage(target, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    });
    // Blocks in a nested event loop until the menu closes; pos is in global screen coordinates.
    const QAction* chosen = popup->exec(pos);
    QObject::disconnect(connection);
    const UINT command = CommandOf(chosen);
    // 0 means the menu was dismissed or the item has no command, and nothing is posted.
    if (command != 0) {
        PostMessage(target, WM_COMMAND, command, 0);
    }
    return command;
}

void CCmdUI::Enable(bool on) {
    if (m_action != nullptr) {
        m_action->setEnabled(on);
    }
}

void CCmdUI::SetCheck(int check) {
    if (m_action != nullptr) {
        // Made checkable on first use, so that unchecking shows an empty check rather than no
        // indicator.
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
}

}  // namespace win
