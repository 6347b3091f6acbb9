// A home of its own for each catalogue test: our store under it, Wine prefixes made in it, and
// values written either through the registry functions (our store) or into a prefix's hive
// file in Wine's format.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/registry/regformat.h"
#include "platform/registry/registry.h"

namespace cattest {

namespace fs = std::filesystem;

// One value for a hive file: key path, value name ("" the default), text.
struct HiveValue {
    std::string key;
    std::string name;
    std::string text;
};

inline win::reg::Value StringValue(const std::string& name, const std::string& text) {
    win::reg::Value v;
    v.name = win::text::ToUtf16(name);
    v.type = win::REG_SZ;
    for (const char16_t u : win::text::ToUtf16(text)) {
        v.data.push_back(static_cast<win::BYTE>(u & 0xFF));
        v.data.push_back(static_cast<win::BYTE>(u >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
}

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fw-catalogue-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_home = fs::canonical(tmpl);
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("WINEPREFIX");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // A prefix folder with a machine hive holding values (and a user hive when user is given).
    fs::path MakePrefix(const fs::path& prefix, const std::vector<HiveValue>& machine,
                        const std::vector<HiveValue>& user = {}) {
        fs::create_directories(prefix / "drive_c");
        fs::create_directories(prefix / "dosdevices");
        std::error_code ignored;
        fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:", ignored);
        WriteHive(prefix / "system.reg", "REGISTRY\\\\Machine", machine);
        if (!user.empty()) {
            WriteHive(prefix / "user.reg", "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", user);
        }
        return prefix;
    }

    static void WriteHive(const fs::path& file, const char* root,
                          const std::vector<HiveValue>& values) {
        auto hive = win::reg::Hive::Empty(root);
        for (const auto& v : values) {
            hive.SetValue(win::text::ToUtf16(v.key), StringValue(v.name, v.text), 1);
        }
        std::ofstream(file, std::ios::binary) << hive.Serialize();
    }

    // The fixture hives that real Wine wrote, in prefix.
    static void InstallWineFixture(const fs::path& prefix) {
        fs::create_directories(prefix / "drive_c");
        fs::copy_file(std::string(FW_TEST_DATA) + "/wine/user.reg", prefix / "user.reg",
                      fs::copy_options::overwrite_existing);
        const std::string unzip = "gzip -dc '" + std::string(FW_TEST_DATA) +
                                  "/wine/system.reg.gz' > '" + (prefix / "system.reg").string() +
                                  "'";
        ASSERT_EQ(std::system(unzip.c_str()), 0);
    }

    // Writes a string value into our own store through the registry functions.
    static void StoreValue(win::HKEY root, const std::string& key, const std::string& name,
                           const std::string& text) {
        win::HKEY k = nullptr;
        ASSERT_EQ(win::RegCreateKeyEx(root, key.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                      win::KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  win::ERROR_SUCCESS);
        ASSERT_EQ(win::RegSetValueEx(k, name.c_str(), 0, win::REG_SZ,
                                     reinterpret_cast<const win::BYTE*>(text.c_str()),
                                     static_cast<win::DWORD>(text.size() + 1)),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(k);
    }

    // Creates a file (and its folders) with some content.
    static void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "MZ";
    }

    fs::path m_home;
};

}  // namespace cattest
