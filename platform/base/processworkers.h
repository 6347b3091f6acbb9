// The process's worker threads and the end of the process. Whatever ends the process (a return
// from main, exit called by a library on any thread, the end of the session), the workers must
// be stopped and joined before anything they use is destroyed; but exit destroys static objects
// and leaves the stack of the thread that called it alone, so an owner on the stack never gets
// to stop its worker. Owners of workers therefore enrol here, and the process's end stops every
// enrolled worker first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace win {

class ProcessWorkers {
public:
    // The process's one list. It is never destroyed, so owners that are static objects
    // themselves may withdraw at any time.
    static ProcessWorkers& Get();

    // An owner's place in the list: stop is called once when the process ends, on whatever
    // thread ends it, while the owner still exists. Withdrawn when destroyed, or before by
    // Withdraw, which an owner calls first thing in its destructor and which waits for a stop
    // call in progress.
    class Enrolment {
    public:
        Enrolment() = default;
        explicit Enrolment(std::function<void()> stop);
        ~Enrolment();
        Enrolment(const Enrolment&) = delete;
        Enrolment& operator=(const Enrolment&) = delete;
        void Withdraw();

    private:
        std::uint64_t m_id = 0;
    };

    // Stops every enrolled worker, the latest enrolled first; from then on Ending() is true and
    // owners start no new worker. Idempotent; safe on any thread.
    void StopAll();
    bool Ending() const;

    // How many owners are enrolled now.
    std::size_t Count() const;

private:
    ProcessWorkers() = default;
    std::uint64_t Add(std::function<void()> stop);
    void Remove(std::uint64_t id);

    // Held while a stop runs, so that an owner cannot go away under it: a stop function must
    // not enrol or withdraw.
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, std::function<void()>> m_stops;
    std::uint64_t m_next = 1;
    bool m_ending = false;
};

// Makes every end of the process stop the enrolled workers before static objects are
// destroyed: a return from main and exit called on this thread (the thread-local objects of
// the thread that ends the process go before any static object), and, as well as it can,
// exit called on another thread. Call once, early in main, on the thread that runs main.
void StopWorkersAtExit();

}  // namespace win
