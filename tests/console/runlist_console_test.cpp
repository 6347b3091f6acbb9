// The run list in the console: combo box 1034 filled at start-up from a Wine prefix made
// here, the Run button and the switch gated by the choice, the choice made with the keyboard,
// and the message for a stored client that is gone shown before the console.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "accel/accelerationswitch.h"
#include "console/fleetwingdlg.h"
#include "consoletesting.h"
#include "platform/registry/registry.h"
#include "qtapp.h"

namespace {

namespace fs = std::filesystem;

using consoletest::Entries;
using consoletest::RunConsole;

// Clears WINEPREFIX and XDG_DATA_HOME so that the console looks in the default prefix under HOME,
// which is the fresh folder.
class ConsoleRunList : public consoletest::ConsoleHome {
protected:
    void SetUp() override {
        ConsoleHome::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ::unsetenv("WINEPREFIX");
        ::unsetenv("XDG_DATA_HOME");
        // BitComet and eMule in ~/.wine; eMule's program is not there.
        const fs::path prefix = fs::path(m_dir) / ".wine";
        // Only the first client's program file is created. The second is listed in the registry
        // but has nothing on disk.
        fs::create_directories(prefix / "drive_c/Apps/BitComet");
        std::ofstream(prefix / "drive_c/Apps/BitComet/BitComet.exe") << "MZ";
        // The first client is found through the key's default value, the second through an
        // "Install Path" value.
        std::ofstream(prefix / "user.reg")
            << "WINE REGISTRY Version 2\n\n[Software\\\\BitComet] 1\n@=\"C:\\\\Apps\\\\BitComet\"\n"
               "\n[Software\\\\eMule] 1\n\"Install Path\"=\"C:\\\\Apps\\\\eMule\"\n";
    }
};

TEST_F(ConsoleRunList, ChoosingAClientEnablesRunAndTheSwitch) {
    CFleetwingDlg dlg;
    RunConsole(dlg, [](CFleetwingDlg& d) {
        auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(1034));
        ASSERT_NE(combo, nullptr);
        // The placeholder comes first. Each client entry has a leading space, and its spelling is
        // the list's own rather than the registry key's.
        EXPECT_EQ(Entries(combo),
                  QStringList({QStringLiteral(" Select application to run"),
                               QStringLiteral(" BitComet"), QStringLiteral(" Emule")}));
        // No client is stored in this fixture, so the placeholder stays chosen, Run and the switch
        // are disabled, and acceleration is off.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(d.m_runButton->isEnabled());
        EXPECT_FALSE(d.m_accelerateButton->isEnabled());
        EXPECT_FALSE(theAccelerationSwitch.m_accelerating);
        EXPECT_FALSE(d.TimerRunning(CFleetwingDlg::kMeterTimer));

        combo->setFocus();
        // One Down key moves to the first client. That choice alone enables both buttons and
        // starts acceleration with its meter timer.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_TRUE(d.m_runButton->isEnabled());
        EXPECT_TRUE(d.m_accelerateButton->isEnabled());
        EXPECT_TRUE(theAccelerationSwitch.m_accelerating);
        EXPECT_TRUE(d.TimerRunning(CFleetwingDlg::kMeterTimer));

        // Text typed into the edit field changes nothing.
        QTest::keyClicks(combo, "typed");
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_TRUE(theAccelerationSwitch.m_accelerating);

        // eMule's program is missing: its entry goes, with the message.
        QString shown;
        // The message box is modal, so this zero-delay timer fires inside its loop, reads the text
        // and accepts the box so the test can go on.
        QTimer::singleShot(0, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                EXPECT_EQ(box->icon(), QMessageBox::Critical);
                box->accept();
            }
        });
        combo->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // choice would emit it.
        Q_EMIT combo->activated(2);
        EXPECT_EQ(shown, QStringLiteral(" Emule NOT FOUND.  Emule will be removed from list."));
        EXPECT_EQ(Entries(combo), QStringList({QStringLiteral(" Select application to run"),
                                               QStringLiteral(" BitComet")}));
        // After the missing client is removed, the choice falls back to the placeholder, and
        // acceleration is off again.
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(d.m_runButton->isEnabled());
        EXPECT_FALSE(theAccelerationSwitch.m_accelerating);
        d.EndDialog(0);
    });
}

TEST_F(ConsoleRunList, StoredClientGoneIsReportedBeforeTheConsoleShows) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0, nullptr,
                                  win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
              win::ERROR_SUCCESS);
    // sizeof includes the terminating null, just as StoreChosenClient stores size + 1.
    const char name[] = " Shareaza";
    win::RegSetValueEx(key, "APP_NAME", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(name),
                       sizeof name);
    win::RegCloseKey(key);

    CFleetwingDlg dlg;
    QString shown;
    bool consoleVisible = true;
    // The message appears before RunConsole's check can run, so a 10 ms poll looks for it. The
    // poll stops after the first box it accepts.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            // Records whether the console was already visible while the message was up.
            consoleVisible = dlg.isVisible();
            box->accept();
            poll.stop();
        }
    });
    poll.start(10);
    RunConsole(dlg, [](CFleetwingDlg& d) {
        auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(1034));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(d.m_accelerateButton->isEnabled());
        d.EndDialog(0);
    });
    EXPECT_EQ(shown, QStringLiteral(" Shareaza NOT FOUND.  Shareaza will be removed from list."));
    EXPECT_FALSE(consoleVisible);
}

}  // namespace
