// A temporary folder per test, and small file helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/atomicfile.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fw-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // Clears any rename hook so it does not carry over to later tests in the same process.
        win::fs::SetBeforeRenameHookForTesting(nullptr);
        // Gives back owner permissions, which a test may have taken from the folder, so remove_all
        // can delete its contents.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(m_dir);
    }

    static void Put(const std::string& path, const std::string& bytes) {
        // Binary mode with truncation writes the bytes exactly, NULs and carriage returns
        // included.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Get(const std::string& path) {
        // A missing or unreadable file reads as "<missing>", so comparisons fail visibly.
        return win::fs::ReadWholeFile(path).value_or("<missing>");
    }

    std::string m_dir;
};
