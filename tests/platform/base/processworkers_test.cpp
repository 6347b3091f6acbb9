// The process's workers and the end of the process. Stopping them is for good, so every case
// runs in a child process of its own, which reports what happened, in order, through a pipe.
#include "platform/base/processworkers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

int g_report = -1;
// The owners that are never destroyed, kept reachable.
void* g_owners[2] = {};

void Report(const char* event) {
    const std::string line = std::string(event) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(g_report, line.data(), line.size());
}

struct ChildResult {
    std::string events;
    int status = -1;  // the exit status, or -1 when it died of a signal
};

// Runs body in a child process that ends however body ends it (exit with 0 when it returns).
ChildResult RunChild(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_report = fds[1];
        body();
        std::exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        result.events.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A worker as the program's owners run one: it works until its owner stops it, and on every
// round it uses a static object, which must still exist. The owner itself is never destroyed,
// as an owner on the stack of the thread that calls exit is not.
class Owner {
public:
    explicit Owner(const char* name, const std::atomic<bool>& staticAlive)
        : m_name(name),
          m_staticAlive(staticAlive),
          m_thread([this] { Work(); }),
          m_enrolment([this] { Stop(); }) {}

private:
    void Work() {
        while (!m_stop) {
            if (!m_staticAlive) {
                Report("worker ran after the static object was gone");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Stop() {
        m_stop = true;
        m_thread.join();
        Report((std::string("stopped ") + m_name).c_str());
    }

    const char* m_name;
    const std::atomic<bool>& m_staticAlive;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    win::ProcessWorkers::Enrolment m_enrolment;
};

// A static object made on first use, as libraries make theirs, whose destruction is reported.
struct StaticObject {
    std::atomic<bool> alive{true};
    ~StaticObject() {
        alive = false;
        Report("static object destroyed");
    }
};
StaticObject& MakeStaticObject() {
    static StaticObject object;
    return object;
}

}  // namespace

TEST(ProcessWorkers, StopAllStopsEveryEnrolledOwnerOnceLatestFirst) {
    const ChildResult result = RunChild([] {
        auto& workers = win::ProcessWorkers::Get();
        win::ProcessWorkers::Enrolment first([] { Report("first"); });
        win::ProcessWorkers::Enrolment withdrawn([] { Report("withdrawn"); });
        win::ProcessWorkers::Enrolment last([] { Report("last"); });
        withdrawn.Withdraw();
        Report(workers.Ending() ? "ending" : "running");
        workers.StopAll();
        Report(workers.Ending() ? "ending" : "running");
        workers.StopAll();
        Report(std::to_string(workers.Count()).c_str());
        {
            win::ProcessWorkers::Enrolment scoped([] {});
            Report(std::to_string(workers.Count()).c_str());
        }
        Report(std::to_string(workers.Count()).c_str());
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.events, "running\nlast\nfirst\nending\n2\n3\n2\n");
}

// exit on the thread that runs main (as Qt calls it when the display goes away, and as a return
// from main does): the workers stop before a static object that was made after the hook (as Qt
// makes its own while the program runs) is destroyed.
TEST(ProcessWorkers, ExitOnTheMainThreadStopsWorkersBeforeStaticObjectsGo) {
    const ChildResult result = RunChild([] {
        win::StopWorkersAtExit();
        const StaticObject& object = MakeStaticObject();
        g_owners[0] = new Owner("early", object.alive);
        g_owners[1] = new Owner("late", object.alive);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::exit(3);
    });
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.events, "stopped late\nstopped early\nstatic object destroyed\n");
}

// exit called on another thread: the workers stop before the static objects made before the
// hook; the thread that calls exit is left out of the join.
TEST(ProcessWorkers, ExitOnAnotherThreadStopsWorkersBeforeEarlierStaticObjectsGo) {
    const ChildResult result = RunChild([] {
        const StaticObject& object = MakeStaticObject();
        win::StopWorkersAtExit();
        g_owners[0] = new Owner("worker", object.alive);
        std::thread([] { std::exit(4); }).join();
    });
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.events, "stopped worker\nstatic object destroyed\n");
}

// An owner that goes away while the process ends waits for its stop to finish, and one that
// has withdrawn is not stopped.
TEST(ProcessWorkers, WithdrawWaitsForAStopInProgress) {
    const ChildResult result = RunChild([] {
        std::atomic<bool> stopping{false};
        auto* enrolment = new win::ProcessWorkers::Enrolment([&stopping] {
            stopping = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Report("stop done");
        });
        std::thread ender([] { win::ProcessWorkers::Get().StopAll(); });
        while (!stopping) {
            std::this_thread::yield();
        }
        delete enrolment;
        Report("withdrawn");
        ender.join();
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.events, "stop done\nwithdrawn\n");
}
