// A home of its own for each console test, the program's preferences written there as an
// earlier run left them, and the console's modal loop with a check run inside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "accel/accelerationswitch.h"
#include "console/fleetwingdlg.h"
#include "platform/registry/registry.h"
#include "res/init_resources.h"

namespace consoletest {

// Runs the console's modal loop; inside it, once the console is up, runs check.
inline int RunConsole(CFleetwingDlg& dlg, const std::function<void(CFleetwingDlg&)>& check) {
    QTimer::singleShot(0, &dlg, [&dlg, check] { check(dlg); });
    return dlg.DoModal();
}

// The entries of a combo box, in order.
inline QStringList Entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i) {
        entries << combo->itemText(i);
    }
    return entries;
}

// Each test gets a fresh folder as HOME, with XDG_CONFIG_HOME (where the preferences are kept)
// inside it, removed after the test. The program has one console per process: each test starts
// and ends with acceleration off.
class ConsoleHome : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitFleetwingResources(); }
    void SetUp() override {
        theAccelerationSwitch.m_accelerating = false;
        char tmpl[] = "/tmp/fw-console-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ::setenv("HOME", m_dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    }
    void TearDown() override {
        theAccelerationSwitch.m_accelerating = false;
        if (!m_dir.empty()) {
            std::filesystem::remove_all(m_dir);
        }
    }

    // A value of the program's preferences, as an earlier run stored it.
    static void StorePreference(const char* name, win::DWORD type, const void* data,
                                win::DWORD size) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0, nullptr,
                                      win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                  win::ERROR_SUCCESS);
        win::RegSetValueEx(key, name, 0, type, static_cast<const win::BYTE*>(data), size);
        win::RegCloseKey(key);
    }
    // The client chosen in an earlier run, by its entry's text.
    static void StoreChosenClient(const std::string& entry) {
        StorePreference("APP_NAME", win::REG_SZ, entry.c_str(),
                        static_cast<win::DWORD>(entry.size() + 1));
    }

    std::string m_dir;
};

}  // namespace consoletest
