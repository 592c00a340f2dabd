#pragma once
// Where every result of a pass and of the manual check goes: queued in memory, written to the
// history in one transaction when the pass ends or before anything waits for a person, the
// metrics file replaced after each pass, old results removed once a day on a thread of its
// own. Another writer holding the database (another user's copy, a SQLite tool) makes a write
// give up after a short wait; the queue keeps the results (up to a bound) and the thread
// writes them later, so a pass is never held long and nothing is lost. What goes wrong is told
// once per run through `tell`. It reads the history for the status window too, whatever file
// stands behind it at the moment. Portable.
#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "history/PassResult.h"
#include "settings/ProfileKeys.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Results kept in memory while the database cannot take them (some 150 bytes each).
constexpr size_t kMostQueuedResults = 200000;
// How long a write in the pass waits for another writer; a pass writes at most twice while
// held (before its first box, at its end), so the pass is held at most about a second.
constexpr int kPassWriteWait = 450;
// How often the thread tries again what waits in memory, and how long each try waits.
constexpr int kRetryMilliseconds = 3000;
constexpr int kRetryWait = 1000;

enum class RecorderTrouble {
    kHistoryMovedAside,  // History.db was no whole database: moved aside, a new one made
    kHistoryNotWritten,  // the results could not be written (disk full, no folder, ...)
    kMetricsNotWritten,  // the metrics file could not be written (no such folder, ...)
};

class CResultRecorder final : public IHistoryReader {
public:
    // detail: the name moved aside to, or what went wrong (UTF-8).
    using TellFunction = std::function<void(RecorderTrouble, const std::string& detail)>;
    using ClockFunction = std::function<int64_t()>;  // Unix seconds

    // databasePath: where History.db is (UTF-8).
    CResultRecorder(std::string databasePath, std::shared_ptr<IHistoryFiles> files,
                    TellFunction tell, ClockFunction clock);
    ~CResultRecorder() override;
    CResultRecorder(const CResultRecorder&) = delete;
    CResultRecorder& operator=(const CResultRecorder&) = delete;

    // The settings as a pass read them: days kept (0: no history), the metrics file (UTF-8,
    // empty: none).
    void Configure(int historyDays, std::string metricsPath);
    // Anything to keep at all: every PING target must then be pinged for its outcome alone.
    bool KeepsResults() const;

    // One target's outcome; `ofPass` when it is a pass's (the metrics hold the last pass).
    void Record(const CPassResult& result, bool ofPass);
    // Writes what waits, in one transaction, waiting at most kPassWriteWait for another
    // writer (and not at all when one held it already during this pass).
    void Write();
    // The pass is over: its results written, the metrics file replaced (after a `whole` pass:
    // one cut short by the exit would leave the targets after it out), old results removed
    // when a day has passed since the last time.
    void PassEnded(const CPassEnd& end, bool whole = true);
    // Ends the thread after one last try at writing what waits. Called at exit.
    void Stop();

    // Results waiting in memory (a test's view).
    size_t Waiting();

    // IHistoryReader
    std::vector<CTargetStatus> Statuses(int64_t now) override;
    std::vector<CHistoryResult> Results(const std::string& target, int64_t from,
                                        int64_t to) override;
    void ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                       const std::function<void(const CHistoryResult&)>& take) override;
    std::vector<COutage> Outages(const std::string& target, int64_t from, int64_t to) override;

private:
    std::shared_ptr<CHistoryStore> Store();
    // Writes what waits, waiting `wait` ms; true when nothing is left waiting.
    bool WriteWaiting(int wait);
    void Tell(RecorderTrouble trouble, const std::string& detail);
    void Background();
    void StartThread();

    const std::string m_path;
    const std::shared_ptr<IHistoryFiles> m_files;
    const TellFunction m_tell;
    const ClockFunction m_clock;

    std::mutex m_lock;  // everything below but the store's own work
    int m_historyDays = static_cast<int>(ProfileKeys::kDefaultHistoryDays);
    std::string m_metricsPath;
    std::deque<CHistoryResult> m_waiting;
    std::vector<CPassResult> m_pass;
    bool m_heldThisPass = false;
    bool m_removalDue = false;
    bool m_stopping = false;
    std::atomic<bool> m_stop{false};
    std::condition_variable m_wake;
    std::thread m_thread;

    std::mutex m_writeLock;  // one write of the queue at a time (worker, manual check, thread)
    std::mutex m_storeLock;
    std::shared_ptr<CHistoryStore> m_store;

    std::atomic<bool> m_told[3] = {};
};
