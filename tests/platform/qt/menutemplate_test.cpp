// Menu templates: the program's tray menu as its resource holds it, and damaged templates
// refused with a reason.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "platform/qt/menutemplate.h"
#include "res/init_resources.h"

namespace {

TEST(MenuTemplate, TrayMenuHasSettingsThenAbout) {
    InitFleetwingResources();
    // Template 129 comes from the program's compiled resources, which the call above registers.
    const auto menu = win::LoadMenuTemplate(129);
    ASSERT_TRUE(menu.has_value());
    ASSERT_EQ(menu->items.size(), 2u);
    const win::MenuEntry& settings = menu->items[0];
    EXPECT_EQ(settings.kind, win::MenuEntry::Kind::Popup);
    EXPECT_EQ(settings.text, QStringLiteral("Settings"));
    const std::vector<win::WORD> ids = {32781, 0,     32792, 32794, 32795, 32796,
                                        32797, 32793, 32776, 0,     32786};
    ASSERT_EQ(settings.items.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(settings.items[i].id, ids[i]) << i;
        // An entry must be a separator exactly where the expected id is 0.
        EXPECT_EQ(settings.items[i].kind == win::MenuEntry::Kind::Separator, ids[i] == 0) << i;
    }
    EXPECT_EQ(menu->items[1].id, 32776);
    EXPECT_FALSE(win::LoadMenuTemplate(130).has_value());
}

TEST(MenuTemplate, DamagedTemplatesAreRefused) {
    // Builds 40 nested popups inside the top list, each opening with an object and an items array
    // and closed in reverse order.
    std::string deep = R"({"items": [)";
    std::string close;
    for (int i = 0; i < 40; ++i) {
        deep += R"({"popup": "p", "items": [)";
        close += "]}";
    }
    deep += close + "]}";
    const char* cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"items": 5})",
        R"({"items": [7]})",
        R"({"items": [{"text": "no command"}]})",
        R"({"items": [{"id": 0, "text": "zero"}]})",
        R"({"items": [{"id": 65536, "text": "too big"}]})",
        R"({"items": [{"id": 1.5, "text": "fraction"}]})",
        R"({"items": [{"popup": "p", "items": "x"}]})",
    };
    for (const char* text : cases) {
        QString error;
        // Each refusal must also come with a non-empty reason in error.
        EXPECT_FALSE(win::ParseMenuTemplate(QByteArrayView(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    EXPECT_FALSE(
        win::ParseMenuTemplate(QByteArrayView(deep.data(), qsizetype(deep.size()))).has_value());
}

}  // namespace
