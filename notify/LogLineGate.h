#pragma once
// Lets a result log line that is being written finish when the program ends, and keeps a new
// one from starting after that. It has no stop flag of its own: it watches the worker's run
// flag. The lock is held only around the write itself, never while the worker waits for the
// user-interface thread, so waiting for it cannot deadlock against it.
#include <atomic>
#include <chrono>
#include <mutex>

class CLogLineGate {
public:
    // `running`: the worker's run flag; once it reads 0 no line starts.
    explicit CLogLineGate(const std::atomic<int>& running) : m_running(running) {}
    CLogLineGate(const CLogLineGate&) = delete;
    CLogLineGate& operator=(const CLogLineGate&) = delete;

    // Runs `write` while the flag is not 0; false when it was. Exceptions of `write` pass
    // through with the lock released.
    template <typename Write>
    bool Pass(Write&& write) {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        if (m_running.load() == 0) return false;
        write();
        return true;
    }

    // Once the flag is 0: waits at most `bound` for a write in progress. True when none is in
    // progress any more.
    bool WaitForLineInProgress(std::chrono::milliseconds bound) {
        if (!m_mutex.try_lock_for(bound)) return false;
        m_mutex.unlock();
        return true;
    }

private:
    const std::atomic<int>& m_running;
    std::timed_mutex m_mutex;
};
