/*
 * Turns a menu's JSON text into a MenuTemplate. ParseMenuTemplate checks that the text is a JSON
 * object and hands its "items" to ReadEntries. ReadEntries walks the entries recursively, one
 * level per popup, and stops at the first malformed entry, giving the reason. LoadMenuTemplate
 * fetches the RT_MENU resource's bytes through FindResource, LoadResource, LockResource and
 * SizeofResource and parses them.
 */
#include "platform/qt/menutemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "platform/qt/resources.h"

namespace win {

namespace {

// Menus nest popups; a template deeper than this is taken to be damaged.
constexpr int kMaxDepth = 16;

// Appends to entries and, on failure, sets error and may leave a partial list, which the caller
// discards. The top level is depth 0, so at most 16 levels of nested popups are accepted.
bool ReadEntries(const QJsonValue& value, int depth, std::vector<MenuEntry>& entries,
                 QString& error) {
    if (!value.isArray()) {
        error = QStringLiteral("\"items\" is not an array");
        return false;
    }
    if (depth > kMaxDepth) {
        error = QStringLiteral("popups nested too deeply");
        return false;
    }
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject()) {
            error = QStringLiteral("a menu entry is not an object");
            return false;
        }
        const QJsonObject object = item.toObject();
        MenuEntry entry;
        // A true "separator" wins over "popup", and "popup" wins over an item; a false or
        // non-boolean "separator" falls through.
        if (object.value(QStringLiteral("separator")).toBool(false)) {
            entry.kind = MenuEntry::Kind::Separator;
        } else if (object.contains(QStringLiteral("popup"))) {
            entry.kind = MenuEntry::Kind::Popup;
            entry.text = object.value(QStringLiteral("popup")).toString();
            if (!ReadEntries(object.value(QStringLiteral("items")), depth + 1, entry.items,
                             error)) {
                return false;
            }
        } else {
            const QJsonValue id = object.value(QStringLiteral("id"));
            // A missing or non-number id gives -1, and isDouble rejects a text such as "5". Range
            // is checked before the int cast, so the cast stays in range; 3.5 fails because it
            // casts to 3.
            const double number = id.toDouble(-1);
            if (!id.isDouble() || number < 1 || number > 65535 ||
                number != static_cast<double>(static_cast<int>(number))) {
                error = QStringLiteral("a menu item without a command from 1 to 65535");
                return false;
            }
            entry.id = static_cast<WORD>(number);
            // A missing or non-string "text" gives an empty text.
            entry.text = object.value(QStringLiteral("text")).toString();
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

std::optional<MenuTemplate> ParseMenuTemplate(QByteArrayView json, QString* error) {
    QString reason;
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &parseError);
    MenuTemplate menu;
    if (parseError.error != QJsonParseError::NoError) {
        reason = QStringLiteral("not JSON: ") + parseError.errorString();
    } else if (!document.isObject()) {
        reason = QStringLiteral("not a JSON object");
    } else if (ReadEntries(document.object().value(QStringLiteral("items")), 0, menu.items,
                           reason)) {
        return menu;
    }
    if (error != nullptr) {
        *error = reason;
    }
    return std::nullopt;
}

std::optional<MenuTemplate> LoadMenuTemplate(WORD id, QString* error) {
    const HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(id), RT_MENU);
    // LoadResource is called only for a found resource, and a null from LockResource also covers a
    // failed load.
    const void* bytes =
        resource != nullptr ? LockResource(LoadResource(nullptr, resource)) : nullptr;
    if (bytes == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("no menu %1").arg(id);
        }
        return std::nullopt;
    }
    const auto size = static_cast<qsizetype>(SizeofResource(nullptr, resource));
    return ParseMenuTemplate(QByteArrayView(static_cast<const char*>(bytes), size), error);
}

}  // namespace win
