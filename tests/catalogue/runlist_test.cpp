// The run list over a recording console: its states and transitions, the stored choice in the
// real registry, existence tests on real files in a prefix, and launches through a recording
// stand-in for wine.
#include "catalogue/runlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "argv_record.h"
#include "catalogue/findp2pdlg.h"
#include "cataloguetesting.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

const std::string kRecorder = FW_HELPER_DIR "/argv_recorder";
constexpr const char* kNoChoice = " Select application to run";
constexpr const char* kNoClient = " No P2P Application has been detected";

// The console as the run list sees it, writing down what is done to it.
class RecordingConsole : public IRunListView, public IAccelerationView {
public:
    int AddString(const std::string& text) override {
        entries.push_back(text);
        return static_cast<int>(entries.size()) - 1;
    }
    int DeleteString(int index) override {
        if (index < 0 || index >= static_cast<int>(entries.size())) {
            return -1;
        }
        entries.erase(entries.begin() + index);
        if (selected == index) {
            selected = -1;
        } else if (selected > index) {
            --selected;
        }
        return static_cast<int>(entries.size());
    }
    int GetCount() const override { return static_cast<int>(entries.size()); }
    std::string GetLBText(int index) const override {
        return index >= 0 && index < GetCount() ? entries[static_cast<std::size_t>(index)] : "";
    }
    int GetCurSel() const override { return selected; }
    int SetCurSel(int index) override {
        selected = index >= 0 && index < GetCount() ? index : -1;
        return selected;
    }
    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    void MessageBox(const std::string& text, win::UINT type) override {
        messages.push_back(text);
        types.push_back(type);
    }
    void UpdateData() override { ++updates; }

    void SetTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
    void KillTimer(int id) override { timers.erase(id); }
    void SetHistogramSpeed(int milliseconds) override { histogramSpeed = milliseconds; }
    void ShowPicture(win::WORD resourceId) override { picture = resourceId; }
    void SetButtonText(const char*) override { ADD_FAILURE() << "the switch's caption changed"; }

    // The user picks entry index.
    void Pick(CRunList& list, int index) {
        selected = index;
        list.OnRunListSelChange();
    }

    std::vector<std::string> entries;
    int selected = -1;
    std::map<int, bool> enabled{{1030, true}, {1001, true}};
    std::vector<std::string> messages;
    std::vector<win::UINT> types;
    int updates = 0;
    std::map<int, int> timers{{20, 1000}};
    int histogramSpeed = 1000;
    int picture = 176;
};

// A console just after start-up: acceleration on, both buttons enabled, one worker reading.
class RunList : public cattest::HomeTest {
protected:
    void SetUp() override {
        cattest::HomeTest::SetUp();
        m_prefix = m_home / ".wine";
        m_bin = m_home / "bin";
        fs::create_directories(m_bin);
        fs::create_symlink(kRecorder, m_bin / "wine");
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", m_bin.c_str(), 1);
        m_accelerating = true;
        m_list.Attach(m_console, m_console, m_accelerating, m_observer);
    }
    void TearDown() override {
        m_accelerating = false;
        m_observer.Shutdown();
        ::setenv("PATH", m_oldPath.c_str(), 1);
        ::unsetenv("FW_ARGV_RECORD");
        cattest::HomeTest::TearDown();
    }

    // Installs clients into ~/.wine: BitComet, Emule and LimeWire, with their files.
    void InstallThreeClients() {
        MakePrefix(m_prefix, {{"Software\\LimeWire", "InstallDir", "C:\\Program Files\\LimeWire"}},
                   {{"Software\\BitComet", "", "C:\\Program Files\\BitComet"},
                    {"Software\\eMule", "Install Path", "C:\\Program Files\\eMule"}});
        Touch(m_prefix / "drive_c/Program Files/BitComet/BitComet.exe");
        Touch(m_prefix / "drive_c/Program Files/eMule/eMule.exe");
        Touch(m_prefix / "drive_c/Program Files/LimeWire/LimeWire.exe");
    }

    std::optional<std::string> Stored(const char* name) const {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", 0,
                              win::KEY_QUERY_VALUE, &key) != win::ERROR_SUCCESS) {
            return std::nullopt;
        }
        char buffer[2000];
        win::DWORD size = sizeof buffer;
        const auto rc = win::RegQueryValueEx(key, name, nullptr, nullptr,
                                             reinterpret_cast<win::BYTE*>(buffer), &size);
        win::RegCloseKey(key);
        return rc == win::ERROR_SUCCESS ? std::optional<std::string>(buffer) : std::nullopt;
    }
    void StoreChoice(const std::string& name, const std::string& path) {
        StoreValue(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", "APP_NAME", name);
        StoreValue(win::HKEY_CURRENT_USER, "SOFTWARE\\Fleetwing", "APP_PATH", path);
    }

    // The state as the user sees it.
    void ExpectChosen(bool chosen) {
        EXPECT_EQ(m_console.enabled[1030], chosen);
        EXPECT_EQ(m_console.enabled[1001], chosen);
        EXPECT_EQ(m_accelerating.load(), chosen);
        EXPECT_EQ(m_console.timers.count(20), chosen ? 1u : 0u);
        EXPECT_EQ(m_console.histogramSpeed, chosen ? 1000 : 0);
        EXPECT_EQ(m_console.picture, chosen ? 176 : 182);
    }

    CPacketObserver::WorkerCounts Workers() {
        m_observer.WaitForWorkers(std::chrono::seconds(10));
        return m_observer.Workers();
    }

    fs::path m_prefix;
    fs::path m_bin;
    std::string m_oldPath;
    RecordingConsole m_console;
    std::atomic<bool> m_accelerating{false};
    CPacketObserver m_observer{m_accelerating, [] { return std::vector<std::string>{}; }};
    CRunList m_list;
};

TEST_F(RunList, NoClientAndNoChoice) {
    m_list.FillRunList();
    EXPECT_THAT(m_console.entries, ElementsAre(kNoClient));
    EXPECT_EQ(m_console.selected, 0);
    EXPECT_EQ(m_list.m_startIndex, 0);
    ExpectChosen(false);
    EXPECT_THAT(m_console.messages, testing::IsEmpty());
    EXPECT_EQ(Stored("APP_NAME"), std::nullopt) << "nothing is written without a reason";
    // Picking the only entry stores the empty choice.
    m_console.Pick(m_list, 0);
    EXPECT_EQ(Stored("APP_NAME"), "");
    EXPECT_EQ(Stored("APP_PATH"), "");
    ExpectChosen(false);
}

TEST_F(RunList, ClientsInCatalogueOrderAndNoChoice) {
    InstallThreeClients();
    m_list.FillRunList();
    EXPECT_THAT(m_console.entries, ElementsAre(kNoChoice, " BitComet", " Emule", " LimeWire"));
    EXPECT_THAT(m_list.m_paths, ElementsAre("C:\\Program Files\\BitComet\\BitComet.exe",
                                            "C:\\Program Files\\eMule\\eMule.exe",
                                            "C:\\Program Files\\LimeWire\\LimeWire.exe"));
    EXPECT_EQ(m_console.selected, 0);
    ExpectChosen(false);
    EXPECT_GT(m_console.updates, 0);
}

// Choosing a client stores it, enables both buttons, sets the flag and starts one more
// worker; entry 0 undoes it; choosing again goes through it all again.
TEST_F(RunList, ChoosingAndUnchoosing) {
    InstallThreeClients();
    m_list.FillRunList();
    m_console.Pick(m_list, 2);
    ExpectChosen(true);
    EXPECT_EQ(Stored("APP_NAME"), " Emule");
    EXPECT_EQ(Stored("APP_PATH"), "C:\\Program Files\\eMule\\eMule.exe");
    // No socket was opened in this test, so the worker ends at once.
    EXPECT_EQ(Workers().readFailed, 1);
    m_console.Pick(m_list, 2);
    EXPECT_EQ(Workers().readFailed, 2) << "each choice starts one more worker";

    m_console.Pick(m_list, 0);
    ExpectChosen(false);
    EXPECT_EQ(Stored("APP_NAME"), "");
    EXPECT_EQ(Stored("APP_PATH"), "");
    EXPECT_EQ(m_console.entries.size(), 4u);
    EXPECT_THAT(m_console.messages, testing::IsEmpty());
    EXPECT_EQ(Workers().readFailed, 2) << "no worker without a choice";

    // No current selection: nothing happens.
    m_console.Pick(m_list, 1);
    m_console.Pick(m_list, -1);
    ExpectChosen(true);
    EXPECT_EQ(Stored("APP_NAME"), " BitComet");
}

// The stored choice is found without regard to letter case and opens the list on it, with
// the switch's state left as it was and no file test.
TEST_F(RunList, StoredChoiceOpensTheList) {
    InstallThreeClients();
    fs::remove(m_prefix / "drive_c/Program Files/LimeWire/LimeWire.exe");
    for (const char* stored : {" LimeWire", " limewire", " LIMEWIRE"}) {
        SCOPED_TRACE(stored);
        m_console = RecordingConsole();
        m_list.m_paths.clear();
        StoreChoice(stored, "C:\\Old\\LimeWire.exe");
        m_list.FillRunList();
        EXPECT_EQ(m_console.selected, 3);
        EXPECT_EQ(m_list.m_startIndex, 3);
        ExpectChosen(true);
        EXPECT_THAT(m_console.messages, testing::IsEmpty());
        EXPECT_EQ(Stored("APP_NAME"), stored);
        EXPECT_EQ(Stored("APP_PATH"), "C:\\Old\\LimeWire.exe");
    }
}

// A stored client that is no longer detected: the message, with its label in both places and
// the error icon, before the console shows; both values emptied, not deleted.
TEST_F(RunList, StoredClientNoLongerDetected) {
    for (const bool others : {true, false}) {
        SCOPED_TRACE(others ? "other clients" : "no client");
        TearDown();
        m_console = RecordingConsole();
        m_list = CRunList();
        SetUp();
        if (others) {
            InstallThreeClients();
        }
        StoreChoice(" Kazaa", "C:\\Kazaa\\Kazaa.exe");
        m_list.FillRunList();
        EXPECT_THAT(m_console.messages,
                    ElementsAre(" Kazaa NOT FOUND.  Kazaa will be removed from list."));
        EXPECT_THAT(m_console.types, ElementsAre(IRunListView::kErrorBox));
        EXPECT_EQ(Stored("APP_NAME"), "");
        EXPECT_EQ(Stored("APP_PATH"), "");
        EXPECT_EQ(m_console.selected, 0);
        EXPECT_EQ(m_console.entries.front(), others ? kNoChoice : kNoClient);
        EXPECT_EQ(m_console.entries.size(), others ? 4u : 1u);
        ExpectChosen(false);
    }
}

// Picking a client whose file is gone removes exactly that entry and its path; the entries
// after it still reach their own paths; the last one gone leaves the no-client text.
TEST_F(RunList, MissingFilesRemoveTheirEntries) {
    InstallThreeClients();
    fs::remove(m_prefix / "drive_c/Program Files/BitComet/BitComet.exe");
    fs::remove_all(m_prefix / "drive_c/Program Files/eMule");
    m_list.FillRunList();
    m_console.Pick(m_list, 1);
    EXPECT_THAT(m_console.messages,
                ElementsAre(" BitComet NOT FOUND.  BitComet will be removed from list."));
    EXPECT_THAT(m_console.entries, ElementsAre(kNoChoice, " Emule", " LimeWire"));
    EXPECT_THAT(m_list.m_paths, ElementsAre("C:\\Program Files\\eMule\\eMule.exe",
                                            "C:\\Program Files\\LimeWire\\LimeWire.exe"));
    EXPECT_EQ(m_console.selected, 0);
    ExpectChosen(false);

    m_console.Pick(m_list, 2);
    ExpectChosen(true);
    EXPECT_EQ(Stored("APP_NAME"), " LimeWire");
    EXPECT_EQ(Stored("APP_PATH"), "C:\\Program Files\\LimeWire\\LimeWire.exe");

    m_console.Pick(m_list, 1);
    EXPECT_EQ(m_console.messages.back(), " Emule NOT FOUND.  Emule will be removed from list.");
    ExpectChosen(false);
    EXPECT_EQ(Stored("APP_NAME"), "");
    fs::remove(m_prefix / "drive_c/Program Files/LimeWire/LimeWire.exe");
    m_console.Pick(m_list, 1);
    EXPECT_THAT(m_console.entries, ElementsAre(kNoClient));
    EXPECT_THAT(m_list.m_paths, testing::IsEmpty());
    EXPECT_EQ(m_console.selected, 0);
    EXPECT_EQ(m_console.messages.size(), 3u);
}

// Run starts the stored path (not the detected one) under wine in the prefix where it exists,
// as one program with no arguments; with nothing stored, or a file gone, nothing happens.
TEST_F(RunList, RunStartsTheStoredClient) {
    InstallThreeClients();
    const fs::path bottle = m_home / ".local/share/bottles/bottles/Other";
    MakePrefix(bottle, {});
    m_list.FillRunList();
    int launches = 0;
    auto run = [&] {
        const fs::path record = m_home / ("record-" + std::to_string(++launches));
        ::setenv("FW_ARGV_RECORD", record.c_str(), 1);
        m_list.OnRunClient();
        return record;
    };

    const fs::path nothingStored = run();
    m_console.Pick(m_list, 1);
    EXPECT_EQ(Stored("APP_PATH"), "C:\\Program Files\\BitComet\\BitComet.exe");
    // Whatever the stored path holds, it is one program started with no arguments.
    for (const std::string hostile :
         {"x\"; $(touch pwned) `touch pwned` |x& a.exe", "-rf --help.exe", "two\nlines 'q'.exe"}) {
        SCOPED_TRACE(hostile);
        Touch(bottle / "drive_c/Odd" / hostile);
        StoreChoice(" BitComet", "C:\\Odd\\" + hostile);
        const auto started = fwtest::WaitForRecord(run());
        ASSERT_TRUE(started);
        EXPECT_THAT(started->argv,
                    ElementsAre("wine", (bottle / "drive_c/Odd" / hostile).string()));
        EXPECT_EQ(started->winePrefix, bottle.string());
    }
    EXPECT_FALSE(fs::exists(m_home / "pwned"));

    // Run with the stored file gone: no message, nothing changed, nothing started.
    fs::remove(bottle / "drive_c/Odd/-rf --help.exe");
    StoreChoice(" BitComet", "C:\\Odd\\-rf --help.exe");
    const auto entries = m_console.entries;
    const fs::path missing = run();
    EXPECT_THAT(m_console.messages, testing::IsEmpty());
    EXPECT_EQ(m_console.entries, entries);
    EXPECT_EQ(Stored("APP_NAME"), " BitComet");
    EXPECT_EQ(Stored("APP_PATH"), "C:\\Odd\\-rf --help.exe");
    ExpectChosen(true);
    // A launch that works, waited for: the ones before would have written their records.
    StoreChoice(" BitComet", "C:\\Program Files\\BitComet\\BitComet.exe");
    const auto after = fwtest::WaitForRecord(run());
    ASSERT_TRUE(after);
    EXPECT_THAT(
        after->argv,
        ElementsAre("wine", (m_prefix / "drive_c/Program Files/BitComet/BitComet.exe").string()));
    EXPECT_EQ(after->winePrefix, m_prefix.string());
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(nothingStored));
}

}  // namespace
