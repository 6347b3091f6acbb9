#include "platform/base/processworkers.h"

#include <cstdlib>
#include <iterator>
#include <utility>

namespace win {

ProcessWorkers& ProcessWorkers::Get() {
    // Never destroyed: static owners withdraw during static destruction, in any order.
    static ProcessWorkers* const workers = new ProcessWorkers;
    return *workers;
}

ProcessWorkers::Enrolment::Enrolment(std::function<void()> stop)
    : m_id(Get().Add(std::move(stop))) {}

ProcessWorkers::Enrolment::~Enrolment() {
    Withdraw();
}

void ProcessWorkers::Enrolment::Withdraw() {
    if (m_id != 0) {
        Get().Remove(m_id);
        m_id = 0;
    }
}

std::uint64_t ProcessWorkers::Add(std::function<void()> stop) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_next++;
    m_stops.emplace(id, std::move(stop));
    return id;
}

void ProcessWorkers::Remove(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_stops.erase(id);
}

void ProcessWorkers::StopAll() {
    std::lock_guard lock(m_mutex);
    m_ending = true;
    for (auto it = m_stops.rbegin(); it != m_stops.rend(); ++it) {
        it->second();
    }
    // Each owner is stopped once; its enrolment stays until it withdraws.
    for (auto& entry : m_stops) {
        entry.second = [] {};
    }
}

bool ProcessWorkers::Ending() const {
    std::lock_guard lock(m_mutex);
    return m_ending;
}

std::size_t ProcessWorkers::Count() const {
    std::lock_guard lock(m_mutex);
    return m_stops.size();
}

namespace {

// Lives on the thread that runs main: its destructor runs when that thread calls exit or main
// returns, before any object with static storage duration is destroyed.
struct StopOnThreadExit {
    ~StopOnThreadExit() { ProcessWorkers::Get().StopAll(); }
};

void StopAtExit() {
    ProcessWorkers::Get().StopAll();
}

}  // namespace

void StopWorkersAtExit() {
    static thread_local StopOnThreadExit onThisThread;
    static_cast<void>(onThisThread);
    // exit on another thread destroys that thread's objects, not these: then the static
    // objects go in the reverse order of their making, and this handler comes before all
    // those made before this call.
    static const bool registered = std::atexit(StopAtExit) == 0;
    static_cast<void>(registered);
}

}  // namespace win
