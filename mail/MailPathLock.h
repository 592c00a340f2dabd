#pragma once
// The mail path of the program's accounts: failure mails and the other notices share it, the
// daily account check takes it alone.
#include <mutex>
#include <shared_mutex>

// Failure mails share the path, as many at once as come (a running Kestping.exe counts as
// one); a check takes it alone, and only when no mail holds it: a check waits for nothing and
// delays a mail by one login at most.
class CMailPathLock {
public:
    template <typename Send>
    void Mail(Send&& mail) {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        mail();
    }
    // Runs `check` unless a mail is being sent; false when it did not run.
    template <typename Check>
    bool TryCheck(Check&& check) {
        std::unique_lock<std::shared_mutex> lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        check();
        return true;
    }

private:
    std::shared_mutex m_mutex;
};
