/*
 * Drives the console dialog through its modal loop and checks it from inside. Each test builds a
 * CFleetwingDlg and hands RunConsole a check that runs once the dialog is up; EndDialog inside the
 * check makes DoModal return that code. The fixture gives every test a fresh home and a Wine
 * prefix whose user.reg lists one client, and stores that client as the earlier choice, so
 * start-up leaves the acceleration switch on. The tests cover the template's controls and
 * geometry, data exchange, how Enter, Quit, Escape and close end or hide the console, the meter
 * timer, painting under the skin, the updater launch and the stored preferences.
 */
#include "console/fleetwingdlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "accel/accelerationswitch.h"
#include "argv_record.h"
#include "consoletesting.h"
#include "paintcounter.h"
#include "platform/registry/registry.h"
#include "platform/widgets/dialogbuilder.h"
#include "platform/widgets/dialogunits.h"
#include "qtapp.h"

namespace {

using consoletest::RunConsole;

// Adds a Wine prefix and a stored client choice to the fresh home of ConsoleHome. No executable is
// created for the client here.
class Console : public consoletest::ConsoleHome {
protected:
    void SetUp() override {
        ConsoleHome::SetUp();
        // If the base SetUp failed fatally, m_dir may be empty, and going on would write under
        // "/wine" at the filesystem root.
        if (HasFatalFailure()) {
            return;
        }
        ::setenv("WINEPREFIX", (m_dir + "/wine").c_str(), 1);
        // A client installed and chosen before, so that start-up leaves acceleration on.
        std::filesystem::create_directories(m_dir + "/wine");
        // The registry text gives the client key a default value holding its install folder, which
        // is enough for the client to count as installed at start-up.
        std::ofstream(m_dir + "/wine/user.reg")
            << "WINE REGISTRY Version 2\n\n[Software\\\\BitComet] 1\n@=\"C:\\\\BitComet\"\n";
        // The stored name keeps the leading space that the list's entries carry, so it matches an
        // entry's text exactly.
        StoreChosenClient(" BitComet");
    }
};

TEST_F(Console, StartUpShowsTheTemplateWithItsLabelsAndTimer) {
    CFleetwingDlg dlg;
    const int result = RunConsole(dlg, [](CFleetwingDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Fleetwing"));
        EXPECT_TRUE(d.isVisible());
        // Streaming the id makes a failure name the missing control rather than only the loop's
        // line.
        for (const int id :
             {1001, 1007, 1024, 1025, 1026, 1027, 1028, 1030, 1034, 1035, 1036, 1037}) {
            EXPECT_NE(d.GetDlgItem(id), nullptr) << id;
        }
        // The member pointers must be the same widgets that the id lookup finds, not copies.
        EXPECT_EQ(d.m_accelerateButton, d.GetDlgItem(1001));
        EXPECT_EQ(d.m_quitButton, d.GetDlgItem(1007));
        EXPECT_EQ(d.m_runButton, d.GetDlgItem(1030));
        EXPECT_EQ(d.m_adapterCombo, d.GetDlgItem(1028));
        auto text = [&d](int id) { return qobject_cast<QLabel*>(d.GetDlgItem(id))->text(); };
        // The labels' start texts use a decimal comma.
        EXPECT_EQ(text(1025), QStringLiteral("1,0%"));
        EXPECT_EQ(text(1027), QStringLiteral("0,5%"));
        EXPECT_EQ(text(1026), QStringLiteral("0%"));
        // The meter timer is already running because the stored choice turned acceleration on
        // during start-up.
        EXPECT_TRUE(d.TimerRunning(CFleetwingDlg::kMeterTimer));
        EXPECT_FALSE(d.windowIcon().isNull());
        // The histogram covers its placeholder, draws every second and is found by its id.
        EXPECT_EQ(d.GetDlgItem(1000), &d.m_histogram);
        EXPECT_EQ(d.m_histogram.geometry(), d.GetDlgItem(1024)->geometry());
        EXPECT_TRUE(d.m_histogram.IsTimerRunning());
        EXPECT_EQ(d.m_histogram.SetSpeed(1000), 1000u);
        // The animated picture stands in for control 1037 and plays animation 176.
        EXPECT_EQ(d.GetDlgItem(1037), &d.m_picture);
        EXPECT_TRUE(d.m_picture.IsPlaying());
        EXPECT_EQ(d.m_picture.Frames().size(), 16u);
        // The adapter list shows this machine's interfaces, loopback left out.
        for (int i = 0; i < d.m_adapterCombo->count(); ++i) {
            const QString line = d.m_adapterCombo->itemText(i);
            EXPECT_TRUE(line.startsWith(QLatin1Char(' ')) && line.endsWith(QLatin1String("Mb")))
                << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("Loopback"))) << line.toStdString();
        }
        // The 5 passed here comes back from DoModal through RunConsole and is checked below.
        d.EndDialog(5);
    });
    EXPECT_EQ(result, 5);
}

// The bound texts travel both ways between the console and its labels.
TEST_F(Console, DataExchangeRunsBothWays) {
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) {
        d.m_traffic.m_topLabel = "3,5%";
        d.m_traffic.m_middleLabel = "1,7%";
        // UpdateData(false) copies the members into the labels. UpdateData(true) further down
        // copies the labels back into the members.
        d.UpdateData(false);
        EXPECT_EQ(qobject_cast<QLabel*>(d.GetDlgItem(1025))->text(), QStringLiteral("3,5%"));
        EXPECT_EQ(qobject_cast<QLabel*>(d.GetDlgItem(1027))->text(), QStringLiteral("1,7%"));
        // Only label 1026 is edited. Label 1025 still shows "3,5%" when the texts are pulled back,
        // which the check on m_topLabel relies on.
        qobject_cast<QLabel*>(d.GetDlgItem(1026))->setText(QStringLiteral("edited"));
        d.UpdateData(true);
        EXPECT_EQ(d.m_traffic.m_bottomLabel, "edited");
        EXPECT_EQ(d.m_traffic.m_topLabel, "3,5%");
        d.EndDialog(0);
    });
}

// Enter is the dialog's OK: the texts come from the controls and the console ends with 1,
// whichever button has the focus; Quit ends with 2 and stops the meter timer.
TEST_F(Console, EnterQuitAndHidingEndOrKeepTheConsole) {
    // Each case names an action, runs it inside the loop, and gives the result DoModal must
    // return.
    struct Case {
        const char* what;
        std::function<void(CFleetwingDlg&)> act;
        int result;
    } cases[] = {
        {"Enter on the switch",
         [](CFleetwingDlg& d) {
             d.m_accelerateButton->setFocus();
             qobject_cast<QLabel*>(d.GetDlgItem(1025))->setText(QStringLiteral("typed"));
             // The flag is saved first because Enter must act as OK, not as a click. The switch
             // stays checked and the flag keeps its value.
             const bool accelerating = theAccelerationSwitch.m_accelerating;
             QTest::keyClick(d.m_accelerateButton, Qt::Key_Return);
             EXPECT_EQ(d.m_traffic.m_topLabel, "typed");
             EXPECT_TRUE(d.m_accelerateButton->isChecked()) << "Enter pressed the switch";
             EXPECT_EQ(theAccelerationSwitch.m_accelerating, accelerating);
         },
         1},
        {"Enter on Quit",
         [](CFleetwingDlg& d) {
             d.m_quitButton->setFocus();
             // Keypad Enter comes as Key_Enter with the keypad modifier, a different key from
             // Return, so it is covered separately.
             QTest::keyClick(d.m_quitButton, Qt::Key_Enter, Qt::KeypadModifier);
         },
         1},
        {"Quit", [](CFleetwingDlg& d) { QTest::mouseClick(d.m_quitButton, Qt::LeftButton); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFleetwingDlg dlg;
        bool timerAfter = true;
        const int result = RunConsole(dlg, [&](CFleetwingDlg& d) {
            c.act(d);
            // The zero-delay timer is queued behind the action. If the action already ended the
            // loop, the 99 is never returned.
            QTimer::singleShot(0, &d, [&] {
                timerAfter = d.TimerRunning(CFleetwingDlg::kMeterTimer);
                d.EndDialog(99);  // only reached when the action did not end the console
            });
        });
        EXPECT_EQ(result, c.result);
        // Only Quit, with result 2, has to leave the meter timer stopped. The Enter cases check
        // nothing about it.
        if (c.result == 2) {
            EXPECT_FALSE(dlg.TimerRunning(CFleetwingDlg::kMeterTimer));
        }
    }
}

TEST_F(Console, EscapeAndCloseHideWithoutEnding) {
    // Runs the same check twice, once through close() and once through the Escape key.
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Escape");
        CFleetwingDlg dlg;
        const int result = RunConsole(dlg, [byClose](CFleetwingDlg& d) {
            if (byClose) {
                d.close();
            } else {
                QTest::keyClick(&d, Qt::Key_Escape);
            }
            // Defers the check until the close or Escape event has been handled. The 42 can only
            // be the result if that event did not end the loop.
            QTimer::singleShot(0, &d, [&d] {
                EXPECT_TRUE(d.isMinimized() || d.isVisible());
                d.EndDialog(42);
            });
        });
        EXPECT_EQ(result, 42) << "the console ended instead of hiding";
    }
}

TEST_F(Console, MeterTimerDispatchesToTheMeter) {
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) {
        // The spy counts MeterTicked emissions, which happen only for kMeterTimer.
        QSignalSpy ticks(&d, &CFleetwingDlg::MeterTicked);
        d.SetTimer(21, 10);  // another identifier: ignored
        d.SetTimer(CFleetwingDlg::kMeterTimer, 10);
        // At a 10 ms interval, one tick should arrive well within the 5 s wait.
        EXPECT_TRUE(ticks.wait(5000));
        d.KillTimer(CFleetwingDlg::kMeterTimer);
        // The count is taken after KillTimer, then waited on for 50 ms, so any tick from the
        // stopped timer would raise it.
        const auto seen = ticks.count();
        QTest::qWait(50);
        EXPECT_EQ(ticks.count(), seen) << "ticks after the timer was stopped";
        // Killing the meter timer leaves the unrelated timer 21 registered.
        EXPECT_TRUE(d.TimerRunning(21));
        d.EndDialog(0);
    });
}

// The controls stand where the template puts them, in pixels of the dialog font.
TEST_F(Console, ControlsStandWhereTheTemplatePutsThem) {
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) {
        // The base units come from the dialog's own font, so the expected pixel rectangles follow
        // whatever font the platform gives it.
        const QSize base = win::BaseUnits(d.font());
        EXPECT_EQ(d.GetDlgItem(1007)->geometry(),
                  win::DialogUnitsToPixels(QRect(164, 62, 102, 29), base));
        EXPECT_EQ(d.GetDlgItem(1024)->geometry(),
                  win::DialogUnitsToPixels(QRect(38, 149, 229, 44), base));
        // Only the size is compared; the dialog's position on screen is not part of the template.
        EXPECT_EQ(d.size(), win::DialogUnitsToPixels(QRect(0, 0, 281, 246), base).size());
        d.EndDialog(0);
    });
}

// Labels draw straight onto the skinned background: where a label has no text, the console's
// own background shows.
TEST_F(Console, LabelsAreTransparentOnTheSkin) {
    // The skin is a style sheet in the Qt resources. The test stops if it cannot be read.
    QFile skin(QStringLiteral(":/res/SKINMAGIC/DEFAULT"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    CFleetwingDlg dlg;
    // The style sheet is set before DoModal, so the first paint already uses the skin.
    dlg.setStyleSheet(QString::fromUtf8(skin.readAll()));
    RunConsole(dlg, [](CFleetwingDlg& d) {
        const QImage shot = d.grab().toImage();
        for (const int id : {1025, 1027, 1026}) {
            const QRect label = d.GetDlgItem(id)->geometry();
            // Right-aligned text leaves the label's left edge bare; compare it with the
            // background just left of the label.
            const QPoint inside(label.left() + 1, label.center().y());
            // Both points lie on the label's vertical middle: one 1 px inside its left edge, one 2
            // px outside it. They match only if the label paints no background of its own.
            const QPoint outside(label.left() - 2, label.center().y());
            EXPECT_EQ(shot.pixelColor(inside), shot.pixelColor(outside)) << id;
        }
        d.EndDialog(0);
    });
}

// The level picture lies under the transparent "Statistics" group box: its frames repaint the
// picture alone, never the box over it.
TEST_F(Console, PictureFramesRepaintOnlyThePicture) {
    QFile skin(QStringLiteral(":/res/SKINMAGIC/DEFAULT"));
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    CFleetwingDlg dlg;
    dlg.setStyleSheet(QString::fromUtf8(skin.readAll()));
    RunConsole(dlg, [](CFleetwingDlg& d) {
        QGroupBox* statistics = nullptr;
        // If several group boxes carry the title, the last one found is used.
        for (auto* box : d.findChildren<QGroupBox*>()) {
            if (box->title() == QStringLiteral("Statistics")) {
                statistics = box;
            }
        }
        QWidget* picture = d.GetDlgItem(1037);
        ASSERT_NE(statistics, nullptr);
        ASSERT_NE(picture, nullptr);
        // Guards the premise that the picture lies wholly inside the box, so a repaint of the
        // picture could spill into the box.
        ASSERT_TRUE(statistics->geometry().contains(picture->geometry()));
        // Waiting for exposure and flushing events lets the first full paint finish before the
        // counters start, so it is not counted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QCoreApplication::processEvents();
        PaintCounter boxPaints(statistics);
        PaintCounter picturePaints(picture);
        // Three picture paints within 5 s show that frames are playing. Meanwhile the box must not
        // have been painted at all.
        EXPECT_TRUE(QTest::qWaitFor([&] { return picturePaints.count >= 3; }, 5000));
        EXPECT_EQ(boxPaints.count, 0);
        d.EndDialog(0);
    });
}

// The console starts acceleration with the switch pressed in; the switch stops and restarts it.
TEST_F(Console, TheSwitchStartsAndStopsAcceleration) {
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) {
        EXPECT_TRUE(theAccelerationSwitch.m_accelerating);
        EXPECT_TRUE(d.m_accelerateButton->isChecked());
        EXPECT_EQ(d.m_accelerateButton->text(), QString::fromUtf8(CAccelerationSwitch::kOnText));
        EXPECT_TRUE(d.m_histogram.IsTimerRunning());
        EXPECT_TRUE(d.m_picture.IsPlaying());

        // The first click turns acceleration off. The meter timer, graph timer and animation stop
        // together, and the button shows the off text.
        QTest::mouseClick(d.m_accelerateButton, Qt::LeftButton);
        EXPECT_FALSE(theAccelerationSwitch.m_accelerating);
        EXPECT_FALSE(d.m_accelerateButton->isChecked());
        EXPECT_EQ(d.m_accelerateButton->text(), QString::fromUtf8(CAccelerationSwitch::kOffText));
        EXPECT_FALSE(d.TimerRunning(CFleetwingDlg::kMeterTimer));
        EXPECT_FALSE(d.m_histogram.IsTimerRunning());
        EXPECT_FALSE(d.m_picture.IsPlaying()) << "picture 182 is a still";

        // The second click restores the on state. The graph timer is not checked again after the
        // restart.
        QTest::mouseClick(d.m_accelerateButton, Qt::LeftButton);
        EXPECT_TRUE(theAccelerationSwitch.m_accelerating);
        EXPECT_TRUE(d.m_accelerateButton->isChecked());
        EXPECT_TRUE(d.TimerRunning(CFleetwingDlg::kMeterTimer));
        EXPECT_TRUE(d.m_picture.IsPlaying());
        d.EndDialog(0);
    });
}

// The updater starts at every console start, under wine, with its five quoted arguments; a
// missing updater is silent.
TEST_F(Console, StartsTheUpdaterWithItsArguments) {
    namespace fs = std::filesystem;
    // A "wine" in a private bin folder, linked to the argv recorder, stands first on PATH. Any
    // wine launch by the console is then written to the file named by FW_ARGV_RECORD.
    const std::string bin = m_dir + "/bin";
    fs::create_directories(bin);
    fs::create_symlink(FW_HELPER_DIR "/argv_recorder", bin + "/wine");
    // getenv may return null, so a missing PATH is saved as an empty string.
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("FW_ARGV_RECORD", (m_dir + "/record").c_str(), 1);

    {
        // The first console runs while bin holds no UpdateApp.exe, so no record file may appear.
        CFleetwingDlg missing;
        RunConsole(missing, [](CFleetwingDlg& d) { d.EndDialog(0); });
    }
    EXPECT_FALSE(fs::exists(m_dir + "/record")) << "started without an updater";

    { std::ofstream(bin + "/UpdateApp.exe") << "MZ"; }
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) { d.EndDialog(0); });
    // The environment is restored before the assertions below, so a failing ASSERT cannot leave
    // PATH pointing at the private bin folder.
    const auto record = fwtest::WaitForRecord(m_dir + "/record");
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("FW_ARGV_RECORD");
    ASSERT_TRUE(record.has_value());
    // The recorded argv is wine, the updater's full path, then five arguments in a fixed order.
    EXPECT_THAT(record->argv,
                ::testing::ElementsAre(::testing::EndsWith("wine"), bin + "/UpdateApp.exe",
                                       "Fleetwing", "4", "3.7.0", "fleetwing.example", "false"));
}

// The stored preferences are loaded before the adapter list is built, so the stored line is
// the one chosen; hiding the console saves the three values it holds, as they were loaded.
TEST_F(Console, PreferencesLoadAtStartAndSaveWhenHidden) {
    // Returns nullopt when either the key or the value is missing. Otherwise it reads the value
    // into a 4-byte DWORD.
    auto query = [](const char* name) -> std::optional<win::DWORD> {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0, win::KEY_READ,
                              &key) != win::ERROR_SUCCESS) {
            return std::nullopt;
        }
        win::DWORD value = 0;
        win::DWORD size = sizeof value;
        const bool found =
            win::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<win::BYTE*>(&value),
                                 &size) == win::ERROR_SUCCESS;
        win::RegCloseKey(key);
        return found ? std::optional<win::DWORD>(value) : std::nullopt;
    };

    // Without a product key: the defaults, and hiding creates the key.
    {
        // With no stored key, the period text is "12", the accelerate text "7" and adapter 0 is
        // selected. Escape then hides the console, which writes the preferences.
        CFleetwingDlg dlg;
        RunConsole(dlg, [](CFleetwingDlg& d) {
            EXPECT_EQ(d.m_checkPeriodText, "12");
            EXPECT_EQ(d.m_accelerateText, "7");
            EXPECT_EQ(d.m_interfaces.m_selected, 0);
            QTest::keyClick(&d, Qt::Key_Escape);
            d.EndDialog(0);
        });
    }
    EXPECT_EQ(query("CheckPeriodNum"), 12u);
    EXPECT_EQ(query("CheckPeriodCombo"), 0u);
    EXPECT_EQ(query("AccelerateN"), 7u);
    // Hiding writes three values, and Network is not among them, so it stays absent.
    EXPECT_EQ(query("Network"), std::nullopt);

    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0, nullptr,
                                  win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
              win::ERROR_SUCCESS);
    // 0xFFFFFFFB is -5 in 32-bit two's complement. The console shows it as "-5", so the stored
    // DWORD is read as a signed number.
    const win::DWORD minusFive = 0xFFFFFFFBu;
    const win::DWORD one = 1;
    win::RegSetValueEx(key, "CheckPeriodNum", 0, win::REG_DWORD,
                       reinterpret_cast<const win::BYTE*>(&minusFive), 4);
    win::RegSetValueEx(key, "Network", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&one),
                       4);
    win::RegCloseKey(key);
    {
        CFleetwingDlg dlg;
        RunConsole(dlg, [](CFleetwingDlg& d) {
            EXPECT_EQ(d.m_checkPeriodText, "-5");
            EXPECT_EQ(d.m_interfaces.m_selected, 1);
            // Line 1 is chosen; on a machine with a single adapter no line is.
            EXPECT_EQ(d.m_adapterCombo->currentIndex(), d.m_adapterCombo->count() > 1 ? 1 : -1);
            // close() hides the console as Escape does, so the preferences are written here as
            // well.
            d.close();
            d.EndDialog(0);
        });
    }
    // The saved period is the loaded -5 unchanged. Network keeps the 1 the test wrote.
    EXPECT_EQ(query("CheckPeriodNum"), minusFive);
    EXPECT_EQ(query("Network"), 1u);
}

}  // namespace
