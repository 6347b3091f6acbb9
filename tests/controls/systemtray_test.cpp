// The tray icon on a real X server with a real XEmbed tray host (trayer), which the tests start
// and stop: the icon's states as the host comes and goes, the tooltip's limit, the routing of
// the icon's notifications to the main window, the tray menu, and the tray area.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "controls/systemtray.h"
#include "platform/widgets/popupmenu.h"
#include "res/init_resources.h"

namespace {

pid_t Spawn(std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void Stop(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
}

// Processes events until the condition holds or the limit passes.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::usleep(20000);
    }
    return true;
}

// A virtual X server for the whole test program, and the application on it.
class XServer : public testing::Environment {
public:
    void SetUp() override {
        // Xvfb picks a free display and writes its number to a file; two servers starting at
        // once may both try the same one, so a server that gives up is started again.
        std::string display;
        for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) {
            display = StartServer();
        }
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        static int argc = 1;
        static char name[] = "fleetwing";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        InitFleetwingResources();
    }
    void TearDown() override {
        delete m_app;
        Stop(m_server);
    }

private:
    // Starts Xvfb; its display (":N"), or nothing when it ended without one.
    std::string StartServer() {
        char path[] = "/tmp/fw-xvfb-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) {
            return {};
        }
        ::unlink(path);
        m_server = ::fork();
        if (m_server == 0) {
            const std::string number = std::to_string(fd);
            ::execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string display;
        for (int i = 0; i < 200 && display.empty(); ++i) {
            char text[16] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0 && std::memchr(text, '\n', static_cast<std::size_t>(n)) != nullptr) {
                display = ":" + std::string(text, std::strcspn(text, "\n"));
            } else if (::waitpid(m_server, nullptr, WNOHANG) == m_server) {
                m_server = 0;
                break;
            } else {
                ::usleep(50000);
            }
        }
        ::close(fd);
        return display;
    }

    pid_t m_server = 0;
    QApplication* m_app = nullptr;
};

testing::Environment* const kXServer = testing::AddGlobalTestEnvironment(new XServer);

// A window that records the messages it receives.
class Recorder : public QWidget {
public:
    struct Message {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
        QStringList items;  // for WM_INITMENUPOPUP: the popup's item texts
    };
    std::vector<Message> messages;

protected:
    bool event(QEvent* event) override {
        if (event->type() != win::MessageEvent::EventType()) {
            return QWidget::event(event);
        }
        const auto* message = static_cast<win::MessageEvent*>(event);
        Message record{message->message, message->wParam, message->lParam, {}};
        if (message->message == win::WM_INITMENUPOPUP) {
            for (const QAction* action : reinterpret_cast<QMenu*>(message->wParam)->actions()) {
                record.items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        }
        messages.push_back(record);
        return true;
    }
};

const QIcon& Icon() {
    static const QIcon icon(QStringLiteral(":/res/#14/#128"));
    return icon;
}

constexpr win::UINT kMessage = 0x800A;
constexpr win::UINT kId = 129;

class SystemTray : public testing::Test {
protected:
    void SetUp() override { win::SetMainWnd(&m_main); }
    void TearDown() override {
        win::SetMainWnd(nullptr);
        Stop(m_host);
    }

    void StartHost() {
        m_host = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                        "--height", "32", "--transparent", "false"});
        ASSERT_TRUE(WaitFor([] { return win::IsTrayAvailable(); })) << "trayer did not start";
    }
    static bool Docked() { return win::TrayIconsArea().isValid(); }

    Recorder m_main;
    pid_t m_host = 0;
};

TEST_F(SystemTray, WithoutAHostTheAddFailsAndTheIconArrivesWithTheHost) {
    CSystemTray tray;
    EXPECT_TRUE(tray.IconHidden());
    EXPECT_TRUE(tray.IconDeleted());
    EXPECT_FALSE(tray.ReaddPending());

    EXPECT_FALSE(tray.CreateTrayIcon(&m_main, kMessage, "Fleetwing", Icon(), kId));
    EXPECT_TRUE(tray.IconHidden());
    EXPECT_TRUE(tray.IconDeleted());
    EXPECT_TRUE(tray.ReaddPending());

    StartHost();
    ASSERT_TRUE(WaitFor([&] { return tray.IsIconShown(); })) << "no icon once the host came";
    EXPECT_FALSE(tray.IconDeleted());
    EXPECT_FALSE(tray.ReaddPending());
    EXPECT_TRUE(WaitFor(Docked));

    // The host restarts: the icon comes back, with the same tooltip.
    Stop(m_host);
    ASSERT_TRUE(WaitFor([] { return !win::IsTrayAvailable(); }));
    StartHost();
    EXPECT_TRUE(WaitFor(Docked));
    EXPECT_TRUE(tray.IsIconShown());
    EXPECT_EQ(win::TrayIconTip(&m_main, kId), QStringLiteral("Fleetwing"));

    tray.DeleteTrayIcon();
    EXPECT_TRUE(tray.IconHidden());
    EXPECT_TRUE(tray.IconDeleted());
    EXPECT_FALSE(tray.ReaddPending());
    // A deleted icon stays deleted when the host restarts.
    tray.OnTaskbarRestart();
    EXPECT_TRUE(tray.IconDeleted());
    EXPECT_TRUE(win::TrayIconTip(&m_main, kId).isEmpty());
}

TEST_F(SystemTray, TooltipIsCutTo127Bytes) {
    StartHost();
    for (const std::size_t length : {0u, 1u, 126u, 127u, 128u, 300u}) {
        CSystemTray tray;
        const std::string tip(length, 'x');
        ASSERT_TRUE(tray.CreateTrayIcon(&m_main, kMessage, tip.c_str(), Icon(), kId));
        EXPECT_EQ(win::TrayIconTip(&m_main, kId).size(),
                  qsizetype(std::min<std::size_t>(length, 127)))
            << length;
    }
}

TEST_F(SystemTray, NotificationsReachTheMainWindow) {
    StartHost();
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(&m_main, kMessage, "Fleetwing", Icon(), kId));
    struct Case {
        win::WPARAM id;
        win::LPARAM mouse;
        win::LRESULT result;
        bool postsDefaultCommand;
    };
    const Case cases[] = {
        {kId + 1, win::WM_LBUTTONDBLCLK, 0, false},  // another icon's
        {kId, win::WM_LBUTTONDBLCLK, 1, true},
        {kId, win::WM_LBUTTONUP, 1, false},
        {kId, win::WM_MOUSEMOVE, 1, false},
    };
    for (const Case& c : cases) {
        m_main.messages.clear();
        EXPECT_EQ(tray.OnTrayCallback(c.id, c.mouse), c.result) << c.mouse;
        QCoreApplication::processEvents();
        if (c.postsDefaultCommand) {
            ASSERT_EQ(m_main.messages.size(), 1u);
            EXPECT_EQ(m_main.messages[0].message, win::WM_COMMAND);
            EXPECT_EQ(m_main.messages[0].wParam, 0u);
        } else {
            EXPECT_TRUE(m_main.messages.empty()) << c.mouse;
        }
    }
    win::SetMainWnd(nullptr);
    EXPECT_EQ(tray.OnTrayCallback(kId, win::WM_LBUTTONDBLCLK), 0);
}

TEST_F(SystemTray, RightClickShowsTheFirstPopupOfTheMenuThenPostsNull) {
    StartHost();
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(&m_main, kMessage, "Fleetwing", Icon(), kId));
    // Whatever keeps the menu open here (a pointer grab), it is closed after a moment.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    closer.start(100);
    EXPECT_EQ(tray.OnTrayCallback(kId, win::WM_RBUTTONUP), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_main.messages.size(), 2u);
    EXPECT_EQ(m_main.messages[0].message, win::WM_INITMENUPOPUP);
    EXPECT_EQ(
        m_main.messages[0].items,
        QStringList({"Run at &Startup", "-", "Concerned About SAFETY?", "All About File Sharing",
                     "eMusic: 25 Free MP3 Downloads!", "Download Torrents Anonymously!",
                     "Music, Games, Photos", "Help", "&About", "-", "&Exit"}));
    EXPECT_EQ(m_main.messages[1].message, win::WM_NULL);
}

TEST_F(SystemTray, TrayAreaIsTheIconOrTheCornerOfTheWorkArea) {
    QRect area;
    FindTrayArea(&area);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(area, QRect(work.right() + 1 - 150, work.bottom() + 1 - 30, 150, 30));

    StartHost();
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(&m_main, kMessage, "Fleetwing", Icon(), kId));
    ASSERT_TRUE(WaitFor(Docked));
    FindTrayArea(&area);
    EXPECT_EQ(area, win::TrayIconRect(&m_main, kId));
    EXPECT_GT(area.width(), 0);
}

}  // namespace
