// Menu templates as the program's resources hold them: one JSON document per menu, compiled in
// as resource type RT_MENU under the menu's number.
//
// {
//   "items": [                                     the top-level entries, in order
//     {"popup": "Settings", "items": [ ... ]},     a popup with its own entries
//     {"id": 32781, "text": "Run at &Startup"},    an item: its command and text
//     {"separator": true}
//   ]
// }
//
// Commands are 1 to 65535; "&" marks the mnemonic as on the platform.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

#include "platform/base/wintypes.h"

namespace win {

struct MenuEntry {
    enum class Kind { Item, Separator, Popup };
    Kind kind = Kind::Item;
    WORD id = 0;                   // Item only
    QString text;                  // Item and Popup
    std::vector<MenuEntry> items;  // Popup only
};

struct MenuTemplate {
    std::vector<MenuEntry> items;
};

// Reads a menu from its JSON text. Nothing, with the reason in *error when given, when the text
// is not such a document.
std::optional<MenuTemplate> ParseMenuTemplate(QByteArrayView json, QString* error = nullptr);

// The program's menu of that number, found through FindResource and LoadResource.
std::optional<MenuTemplate> LoadMenuTemplate(WORD id, QString* error = nullptr);

}  // namespace win
