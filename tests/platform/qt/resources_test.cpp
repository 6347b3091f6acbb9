/*
 * Tests the resource functions FindResource, LoadResource, LockResource, SizeofResource and
 * ResourcePath, which find resources compiled into the program through the Qt resource system. As
 * the FoundCases paths show, a resource lives under ":/res/<type>/<name>", with numbers written as
 * "#n" and text in upper case. The tests compare each resource's bytes with its source file in
 * FW_TEST_DATA. They check that repeated and concurrent lookups give one handle and one copy of
 * the bytes, and that each kind of failure sets its own error code. The suite registers the test
 * resources once in SetUpTestSuite.
 */
#include "platform/qt/resources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QResource>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/module.h"

// The test's resources (tests/data/resources/test_resources.qrc) are compiled into this program;
// registering them explicitly is what the program does for its own, and does no harm twice.
static void InitTestResources() {
    Q_INIT_RESOURCE(test_resources);
}

namespace {

using win::DWORD;
using win::HRSRC;
using win::LPCSTR;

// The error constants are signed, while GetLastError returns a DWORD; converting here lets the two
// compare without a sign mismatch.
DWORD Code(win::LONG code) {
    return static_cast<DWORD>(code);
}

std::string FileBytes(const std::string& name) {
    std::ifstream in(std::string(FW_TEST_DATA) + "/resources/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a found resource, through LoadResource and LockResource.
std::string ResourceBytes(HRSRC resource) {
    // The size comes from SizeofResource because the bytes may contain NULs or be empty, so the
    // string is built from pointer and length.
    const DWORD size = win::SizeofResource(nullptr, resource);
    const void* bytes = win::LockResource(win::LoadResource(nullptr, resource));
    EXPECT_NE(bytes, nullptr);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : std::string();
}

class Resources : public testing::Test {
protected:
    static void SetUpTestSuite() { InitTestResources(); }
};

struct Found {
    LPCSTR name;
    LPCSTR type;
    const char* path;  // where it is compiled in
    const char* file;  // the file it was compiled from
};

// Different spellings lead to one path: 176 as a number, "#176" and "#00176" all become "#176",
// and type text in any case becomes upper case. A predefined type such as RT_DIALOG becomes its
// number, "#5". The Empty entry checks a resource of zero bytes.
std::vector<Found> FoundCases() {
    return {
        {win::MAKEINTRESOURCE(176), "GIF", ":/res/GIF/#176", "pixel.gif"},
        {"#176", "gif", ":/res/GIF/#176", "pixel.gif"},
        {"#00176", "Gif", ":/res/GIF/#176", "pixel.gif"},
        {win::MAKEINTRESOURCE(102), win::RT_DIALOG, ":/res/#5/#102", "dialog102.bin"},
        {"#102", "#5", ":/res/#5/#102", "dialog102.bin"},
        {"DEFAULT", "SKINMAGIC", ":/res/SKINMAGIC/DEFAULT", "skin.qss"},
        {"default", "SkinMagic", ":/res/SKINMAGIC/DEFAULT", "skin.qss"},
        {"Empty", win::RT_RCDATA, ":/res/#10/EMPTY", "empty.bin"},
    };
}

TEST_F(Resources, FoundByNumberOrTextInAnyCase) {
    for (const Found& c : FoundCases()) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win::ResourcePath(c.name, c.type), QString::fromLatin1(c.path));
        const HRSRC resource = win::FindResource(nullptr, c.name, c.type);
        ASSERT_NE(resource, nullptr) << win::GetLastError();
        const std::string expected = FileBytes(c.file);
        EXPECT_EQ(win::SizeofResource(nullptr, resource), expected.size());
        EXPECT_EQ(ResourceBytes(resource), expected);
        // Qt-side code reads the same bytes through the path.
        QFile file(win::ResourcePath(c.name, c.type));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), expected);
    }
}

TEST_F(Resources, ProgramModuleHandleFindsTheSame) {
    // The program's own module handle must find exactly the same handle as a null module.
    const HRSRC byNull = win::FindResource(nullptr, "DEFAULT", "SKINMAGIC");
    const HRSRC byHandle = win::FindResource(win::GetModuleHandle(nullptr), "DEFAULT", "SKINMAGIC");
    ASSERT_NE(byNull, nullptr);
    EXPECT_EQ(byHandle, byNull);
}

TEST_F(Resources, EachResourceIsLoadedOnce) {
    // The skin is stored compressed, so its bytes are a decompressed copy that must be made once
    // and then handed out again.
    ASSERT_NE(QResource(QStringLiteral(":/res/SKINMAGIC/DEFAULT")).compressionAlgorithm(),
              QResource::NoCompression);
    for (const Found& c : FoundCases()) {
        SCOPED_TRACE(c.path);
        const HRSRC first = win::FindResource(nullptr, c.name, c.type);
        const HRSRC second = win::FindResource(nullptr, c.name, c.type);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second, first);
        const void* bytes = win::LockResource(win::LoadResource(nullptr, first));
        // The second load returning the same pointer shows that the decompressed copy was kept and
        // not made again.
        EXPECT_EQ(win::LockResource(win::LoadResource(nullptr, second)), bytes);
    }
    // Different spellings of one resource are one resource.
    EXPECT_EQ(win::FindResource(nullptr, "#176", "GIF"),
              win::FindResource(nullptr, win::MAKEINTRESOURCE(176), "gif"));
}

// If this test runs first, the four threads race on the first decompression. Either way, all four
// must end up with one pointer.
TEST_F(Resources, ConcurrentLoadsShareOneCopy) {
    constexpr int kThreads = 4;
    std::vector<const void*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            const HRSRC resource = win::FindResource(nullptr, "DEFAULT", "SKINMAGIC");
            seen[std::size_t(t)] = win::LockResource(win::LoadResource(nullptr, resource));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
}

TEST_F(Resources, MissingTypeAndMissingNameAreTold) {
    struct Missing {
        LPCSTR name;
        LPCSTR type;
        win::LONG error;
    };
    // A type that does not exist gives ERROR_RESOURCE_TYPE_NOT_FOUND. A name not found under an
    // existing type gives ERROR_RESOURCE_NAME_NOT_FOUND. A slash or ".." in a name or type is not
    // followed as a path.
    const Missing cases[] = {
        {win::MAKEINTRESOURCE(176), "PNG", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#102", win::RT_MENU, win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#176", "", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#176", nullptr, win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"#176", "GIF/#176", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {win::MAKEINTRESOURCE(177), "GIF", win::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"DEFAULT", win::RT_DIALOG, win::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#65712", "GIF", win::ERROR_RESOURCE_NAME_NOT_FOUND},  // 176 + 65536 is no number
        {"176", "GIF", win::ERROR_RESOURCE_NAME_NOT_FOUND},     // a text, not the number
        {"../GIF/#176", "SKINMAGIC", win::ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, "GIF", win::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"", "GIF", win::ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Cleared first so the checked code is set by this lookup alone.
        win::SetLastError(0);
        EXPECT_EQ(win::FindResource(nullptr, cases[i].name, cases[i].type), nullptr);
        EXPECT_EQ(win::GetLastError(), Code(cases[i].error));
    }
}

TEST_F(Resources, OtherModulesHaveNoResources) {
    // A module with an empty resource table is registered under "NoResources.dll"; LoadLibrary
    // finds it without the extension.
    win::RegisterModule("NoResources.dll", {});
    const win::HMODULE module = win::LoadLibrary("NoResources");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win::FindResource(module, "DEFAULT", "SKINMAGIC"), nullptr);
    EXPECT_EQ(win::GetLastError(), Code(win::ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(win::FreeLibrary(module), win::TRUE);
}

TEST_F(Resources, HandlesNotFromFindResourceAreRejected) {
    int notAResource = 0;
    // The address of a local int was never returned by FindResource, so LoadResource must reject
    // it with ERROR_INVALID_HANDLE.
    const HRSRC bogus = reinterpret_cast<HRSRC>(&notAResource);
    win::SetLastError(0);
    EXPECT_EQ(win::LoadResource(nullptr, bogus), nullptr);
    EXPECT_EQ(win::GetLastError(), Code(win::ERROR_INVALID_HANDLE));
    win::SetLastError(0);
    EXPECT_EQ(win::SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(win::GetLastError(), Code(win::ERROR_INVALID_HANDLE));
    EXPECT_EQ(win::LockResource(nullptr), nullptr);
    EXPECT_EQ(win::LockResource(&notAResource), nullptr);
}

TEST(IntResource, NumbersTravelInThePointer) {
    // Each id from 1 to 0xFFFF travels as the pointer's value, so IS_INTRESOURCE recognises it and
    // the pointer converts back to the same number.
    for (const win::WORD id : {win::WORD(1), win::WORD(5), win::WORD(176), win::WORD(0xFFFF)}) {
        SCOPED_TRACE(id);
        const LPCSTR name = win::MAKEINTRESOURCE(id);
        EXPECT_TRUE(win::IS_INTRESOURCE(name));
        EXPECT_EQ(reinterpret_cast<win::UINT_PTR>(name), id);
    }
    EXPECT_FALSE(win::IS_INTRESOURCE("DEFAULT"));
    EXPECT_EQ(win::ResourcePath(win::MAKEINTRESOURCE(128), win::RT_GROUP_ICON),
              QStringLiteral(":/res/#14/#128"));
    // Id 0 is not a valid resource number, so it gives no path.
    EXPECT_TRUE(win::ResourcePath(win::MAKEINTRESOURCE(0), "GIF").isEmpty());
}

}  // namespace
