#pragma once
// Lets a result log line that is being written finish when the program ends, and keeps a new
// one from starting after that. The lock is held only around the write itself, never while
// the worker waits for the user-interface thread, so closing cannot deadlock against it.
#include <atomic>
#include <chrono>
#include <mutex>

class CLogLineGate {
public:
    // Runs `write` unless the gate is closed; false when it was closed. Exceptions of `write`
    // pass through with the lock released.
    template <typename Write>
    bool Pass(Write&& write) {
        std::lock_guard<std::timed_mutex> lock(m_mutex);
        if (m_closed.load()) return false;
        write();
        return true;
    }

    // Closes the gate and waits at most `bound` for a write in progress. True when none is
    // in progress any more.
    bool Close(std::chrono::milliseconds bound) {
        m_closed.store(true);
        if (!m_mutex.try_lock_for(bound)) return false;
        m_mutex.unlock();
        return true;
    }

    bool IsClosed() const { return m_closed.load(); }

private:
    std::timed_mutex m_mutex;
    std::atomic<bool> m_closed{false};
};
