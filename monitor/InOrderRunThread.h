#pragma once
// The threads that RunInOrder works on. A pass of the unattended mode runs up to 64 of them at
// once, each mostly waiting for a probe, so each gets a small stack: on Windows a thread would
// otherwise reserve the program's default (2 MiB), 128 MiB of a 32-bit process's address space
// for one pass.
#include <cstddef>
#include <functional>
#include <memory>

// 256 KiB: a probe's own frames, a helper's start, a name's look-up, with room to spare.
constexpr size_t kWorkThreadStackBytes = 256 * 1024;

class CWorkThread {
public:
    // Runs `work` on a new thread whose stack reserves `stackBytes` (on POSIX the system's
    // default, which costs address space only where it is touched). Throws std::system_error
    // when no thread can be made. An exception that leaves `work` ends the program, as it
    // does from a std::thread.
    explicit CWorkThread(std::function<void()> work, size_t stackBytes = kWorkThreadStackBytes);
    // Joins, if not joined yet.
    ~CWorkThread();
    CWorkThread(const CWorkThread&) = delete;
    CWorkThread& operator=(const CWorkThread&) = delete;

    // Waits for `work` to return.
    void Join();

private:
    struct CState;
    std::unique_ptr<CState> m_state;
};
