// The console's two editable combo boxes, adapter list 1028 and run list 1034: text typed into
// their fields never becomes, removes or chooses an entry, and the wheel turns only the box
// that has the focus.
#include <gtest/gtest.h>
#include <sched.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "console/fleetwingdlg.h"
#include "consoletesting.h"
#include "platform/registry/registry.h"
#include "qtapp.h"

namespace {

namespace fs = std::filesystem;

using consoletest::Entries;

// Runs the console with check inside its loop; a console that check leaves open (also after a
// failed assertion) then ends with 99.
int RunConsole(CFleetwingDlg& dlg, const std::function<void(CFleetwingDlg&)>& check) {
    QTimer::singleShot(0, &dlg, [&dlg, check] {
        check(dlg);
        QTimer::singleShot(0, &dlg, [&dlg] {
            if (dlg.isVisible()) {
                dlg.EndDialog(99);
            }
        });
    });
    return dlg.DoModal();
}

// A stored value of the product key as its raw bytes; nothing when it is not there.
std::optional<std::vector<win::BYTE>> Stored(const char* name) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<win::BYTE> data(1024);
    win::DWORD size = static_cast<win::DWORD>(data.size());
    const bool found =
        win::RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &size) == win::ERROR_SUCCESS;
    win::RegCloseKey(key);
    if (!found) {
        return std::nullopt;
    }
    data.resize(size);
    return data;
}

// What a box shows and what the console stored from it.
struct Snapshot {
    QStringList entries;
    int current = -1;
    std::optional<std::vector<win::BYTE>> network;
    std::optional<std::vector<win::BYTE>> client;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const QComboBox* combo) {
    return {Entries(combo), combo->currentIndex(), Stored("Network"), Stored("APP_NAME")};
}

class ConsoleCombos : public consoletest::ConsoleHome {
protected:
    // The adapter list gets two lines of its own, whatever links the machine has: the tests run
    // in a network namespace with a veth pair (made before the interface table first opens its
    // socket, which stays in the namespace it was opened in).
    static bool EnterNamespaceWithTwoLinks() {
        static const bool made = ::unshare(CLONE_NEWNET) == 0 &&
                                 std::system(
                                     "ip link add fwcombo0 type veth peer name fwcombo1 && "
                                     "ip link set fwcombo0 up && ip link set fwcombo1 up") == 0;
        return made;
    }
    void SetUp() override {
        ASSERT_TRUE(EnterNamespaceWithTwoLinks()) << "a network namespace with a veth pair (root)";
        ConsoleHome::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ::unsetenv("WINEPREFIX");
        ::unsetenv("XDG_DATA_HOME");
        // Two clients in ~/.wine, BitComet the one chosen before; adapter line 0 chosen before.
        const fs::path prefix = fs::path(m_dir) / ".wine";
        fs::create_directories(prefix / "drive_c/Apps/BitComet");
        fs::create_directories(prefix / "drive_c/Apps/eMule");
        std::ofstream(prefix / "drive_c/Apps/BitComet/BitComet.exe") << "MZ";
        std::ofstream(prefix / "drive_c/Apps/eMule/emule.exe") << "MZ";
        std::ofstream(prefix / "user.reg")
            << "WINE REGISTRY Version 2\n\n[Software\\\\BitComet] 1\n@=\"C:\\\\Apps\\\\BitComet\"\n"
               "\n[Software\\\\eMule] 1\n\"Install Path\"=\"C:\\\\Apps\\\\eMule\"\n";
        StoreChosenClient(" BitComet");
        const win::DWORD zero = 0;
        StorePreference("Network", win::REG_DWORD, &zero, sizeof zero);
    }
};

QComboBox* Box(CFleetwingDlg& d, int id) {
    return qobject_cast<QComboBox*>(d.GetDlgItem(id));
}

// Gives the console the keyboard and one of its controls the focus.
void Focus(CFleetwingDlg& d, QWidget* control) {
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    control->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(control->hasFocus());
}

// Typed text of three kinds (a new name, another entry's exact text, the start of another
// entry), each followed by Enter, keypad Enter, Tab or a click elsewhere, in both boxes.
TEST_F(ConsoleCombos, TypedTextNeverAddsRemovesOrChoosesAnEntry) {
    enum class Then { Enter, KeypadEnter, Tab, FocusElsewhere };
    enum class Text { NewName, OtherEntry, StartOfOtherEntry };
    for (const int id : {1028, 1034}) {
        for (const Text text : {Text::NewName, Text::OtherEntry, Text::StartOfOtherEntry}) {
            for (const Then then :
                 {Then::Enter, Then::KeypadEnter, Then::Tab, Then::FocusElsewhere}) {
                SCOPED_TRACE(::testing::Message()
                             << "box " << id << ", text " << static_cast<int>(text) << ", then "
                             << static_cast<int>(then));
                CFleetwingDlg dlg;
                std::optional<Snapshot> before;
                std::optional<Snapshot> after;
                QString typed;
                const int result = RunConsole(dlg, [&](CFleetwingDlg& d) {
                    QComboBox* box = Box(d, id);
                    ASSERT_NE(box, nullptr);
                    ASSERT_TRUE(box->isEditable());
                    ASSERT_GE(box->count(), 2) << "the fixture gives each box two entries";
                    before = Take(box);
                    const int other = box->currentIndex() == 0 ? 1 : 0;
                    switch (text) {
                        case Text::NewName:
                            typed = QStringLiteral("hello");
                            break;
                        case Text::OtherEntry:
                            typed = box->itemText(other);
                            break;
                        case Text::StartOfOtherEntry:
                            typed = box->itemText(other).left(3);
                            break;
                    }
                    Focus(d, box);
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box->lineEdit(), typed);
                    EXPECT_EQ(box->lineEdit()->text(), typed) << "the field takes the typing";
                    switch (then) {
                        case Then::Enter:
                            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
                            break;
                        case Then::KeypadEnter:
                            QTest::keyClick(box->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
                            break;
                        case Then::Tab:
                            QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
                            EXPECT_FALSE(box->hasFocus());
                            break;
                        case Then::FocusElsewhere:
                            QTest::mouseClick(d.m_quitButton, Qt::LeftButton);
                            break;
                    }
                    after = Take(box);
                });
                ASSERT_TRUE(before.has_value());
                ASSERT_TRUE(after.has_value());
                EXPECT_EQ(after->entries, before->entries);
                EXPECT_EQ(after->current, before->current);
                EXPECT_EQ(after->network, before->network);
                EXPECT_EQ(after->client, before->client);
                // Enter is still the dialog's: it ends the console with OK. Quit ends it too.
                const bool enter = then == Then::Enter || then == Then::KeypadEnter;
                EXPECT_EQ(result, enter ? 1 : then == Then::FocusElsewhere ? 2 : 99);
                EXPECT_EQ(Stored("Network"), before->network);
                EXPECT_EQ(Stored("APP_NAME"), before->client);
            }
        }
    }
}

// A wheel turn of steps notches down over a box, as it arrives there past the box's field.
void Wheel(QWidget* target, int steps) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Over a box without the focus the wheel changes nothing and takes no focus; the focused box
// turns, so the same wheel does reach a box.
TEST_F(ConsoleCombos, OnlyTheFocusedBoxTakesTheWheel) {
    for (const int id : {1028, 1034}) {
        SCOPED_TRACE(id);
        CFleetwingDlg dlg;
        RunConsole(dlg, [id](CFleetwingDlg& d) {
            QComboBox* box = Box(d, id);
            ASSERT_NE(box, nullptr);
            ASSERT_GE(box->count(), 2);
            box->setCurrentIndex(0);
            const Snapshot before = Take(box);
            Focus(d, d.m_quitButton);
            Wheel(box, 1);
            Wheel(box, -1);
            Wheel(box, 1);
            EXPECT_TRUE(d.m_quitButton->hasFocus()) << "the wheel moved the focus";
            EXPECT_TRUE(Take(box) == before) << "an unfocused box turned";

            Focus(d, box);
            Wheel(box, 1);
            EXPECT_EQ(box->currentIndex(), 1) << "the focused box did not turn";
            d.EndDialog(0);
        });
    }
}

// Whether the field's picture changes over more than a caret's full blink.
bool Blinks(QLineEdit* field) {
    const QImage first = field->grab().toImage();
    const int step = std::max(50, QApplication::cursorFlashTime() / 4);
    for (int waited = 0; waited < QApplication::cursorFlashTime() * 3 / 2; waited += step) {
        QTest::qWait(step);
        if (field->grab().toImage() != first) {
            return true;
        }
    }
    return false;
}

// Picked from the open list, an entry shows in the field with no caret blinking after it;
// typing into the field still works (and still chooses nothing).
TEST_F(ConsoleCombos, NoCaretBlinksAfterAPick) {
    ASSERT_GT(QApplication::cursorFlashTime(), 0);
    for (const int id : {1028, 1034}) {
        SCOPED_TRACE(id);
        CFleetwingDlg dlg;
        RunConsole(dlg, [id](CFleetwingDlg& d) {
            QComboBox* box = Box(d, id);
            ASSERT_GE(box->count(), 2);
            Focus(d, box);
            box->setCurrentIndex(0);
            box->showPopup();
            ASSERT_TRUE(box->view()->isVisible());
            QTest::keyClick(box->view(), Qt::Key_Down);
            QTest::keyClick(box->view(), Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }));
            ASSERT_EQ(box->currentIndex(), 1);
            ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }));
            EXPECT_FALSE(Blinks(box->lineEdit())) << "a caret blinks after the pick";

            const Snapshot picked = Take(box);
            QTest::keyClicks(box->lineEdit(), QStringLiteral("x"));
            EXPECT_TRUE(box->lineEdit()->text().endsWith(QLatin1Char('x')));
            EXPECT_TRUE(Take(box) == picked);
            d.EndDialog(0);
        });
    }
}

}  // namespace
