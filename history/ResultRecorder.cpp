/*
 * Queues results in memory and moves them to the database in batches, from the pass, from a
 * background thread and once more in Stop. Record fills the queue and the pass's own list;
 * PassEnded flushes the first, turns the second into the metrics file and asks the thread for the
 * daily removal. Locks are taken in the order m_writeLock, m_storeLock, m_lock, so Store,
 * WriteWaiting and Tell are called with m_lock free. The store is opened on first need and shared
 * by writers and readers.
 */
#include "history/ResultRecorder.h"

#include "history/MetricsText.h"

#include <chrono>

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}

CResultRecorder::CResultRecorder(std::string databasePath, std::shared_ptr<IHistoryFiles> files,
                                 TellFunction tell, ClockFunction clock)
    : m_path(std::move(databasePath)),
      m_files(std::move(files)),
      m_tell(std::move(tell)),
      m_clock(std::move(clock)) {
    // Started in the body, not in the initializer list: m_thread is declared before m_writeLock,
    // m_storeLock and m_store, which the thread uses and which must exist first.
    m_thread = std::thread([this] { Background(); });
}

CResultRecorder::~CResultRecorder() { Stop(); }

void CResultRecorder::Configure(int historyDays, std::string metricsPath) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_historyDays = historyDays < 0 ? 0 : historyDays;
    m_metricsPath = std::move(metricsPath);
}

bool CResultRecorder::KeepsResults() const {
    // m_lock is not mutable, hence the cast in a const method.
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_lock));
    return m_historyDays > 0 || !m_metricsPath.empty();
}

void CResultRecorder::Record(const CPassResult& result, bool ofPass) {
    bool overflow = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Comes before the history check, so that the metrics are collected with history off too.
        if (ofPass && !m_metricsPath.empty()) m_pass.push_back(result);
        if (m_historyDays <= 0) return;
        if (m_waiting.size() >= kMostQueuedResults) {
            // Beyond the bound the oldest go: the program's memory is bounded, the history
            // need not be endless.
            m_waiting.pop_front();
            overflow = true;
        }
        m_waiting.push_back(result.result);
    }
    if (overflow)
        Tell(RecorderTrouble::kHistoryNotWritten,
             "the database has been held too long: the oldest results waiting were dropped");
}

// Any false from WriteWaiting sets the flag, not just a busy database. That write may wait 450 ms
// for another writer; later ones wait 0 until PassEnded clears the flag.
void CResultRecorder::Write() {
    bool held;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        held = m_heldThisPass;
    }
    if (WriteWaiting(held ? 0 : kPassWriteWait)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_heldThisPass = true;
}

void CResultRecorder::PassEnded(const CPassEnd& end, bool whole) {
    Write();
    std::vector<CPassResult> pass;
    std::string metricsPath;
    int days;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Emptied even when the pass was cut short, so that its results do not run into the next
        // one's metrics.
        pass.swap(m_pass);
        metricsPath = m_metricsPath;
        days = m_historyDays;
        m_heldThisPass = false;
    }
    if (whole && !metricsPath.empty() && !m_files->Replace(metricsPath, MetricsText(pass, end)))
        Tell(RecorderTrouble::kMetricsNotWritten, metricsPath);
    if (days <= 0) return;
    const std::shared_ptr<CHistoryStore> store = Store();
    if (!store) return;
    const std::optional<int64_t> last = store->LastRemoval();
    // With no removal noted yet one is due at once; otherwise 86399 seconds after the last is too
    // early and 86400 is enough.
    if (last && m_clock() - *last < kSecondsPerDay) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_removalDue = true;
    }
    m_wake.notify_all();
}

void CResultRecorder::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) return;
        // Set under m_lock, so that the notify cannot fall between the thread's test of the flag
        // and its wait.
        m_stopping = true;
    }
    // The same signal for RemoveBefore's callback, which reads it without m_lock.
    m_stop.store(true);
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    WriteWaiting(kRetryWait);
}

size_t CResultRecorder::Waiting() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting.size();
}

// Hands out the open database, opening it first if need be, for a reader as for a writer.
// m_storeLock is held through Open so that two threads cannot both open it. Null means that
// history is off, which is not told, or that opening failed, which is.
std::shared_ptr<CHistoryStore> CResultRecorder::Store() {
    std::string movedTo;
    std::shared_ptr<CHistoryStore> store;
    {
        std::lock_guard<std::mutex> lock(m_storeLock);
        if (!m_store) {
            {
                std::lock_guard<std::mutex> settings(m_lock);
                if (m_historyDays <= 0) return nullptr;
            }
            m_store = CHistoryStore::Open(m_path, *m_files, m_clock(), &movedTo);
        }
        store = m_store;
    }
    if (!movedTo.empty()) Tell(RecorderTrouble::kHistoryMovedAside, movedTo);
    if (!store) Tell(RecorderTrouble::kHistoryNotWritten, "the database cannot be opened");
    return store;
}

bool CResultRecorder::WriteWaiting(int wait) {
    // Without this lock two threads could take the same batch and write its rows twice.
    std::lock_guard<std::mutex> writing(m_writeLock);
    std::vector<CHistoryResult> batch;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_waiting.empty()) return true;
        // Copied, not moved, so that a failed write leaves the results queued.
        batch.assign(m_waiting.begin(), m_waiting.end());
    }
    std::shared_ptr<CHistoryStore> store = Store();
    if (!store) return false;
    HistoryWrite outcome = store->Write(batch, wait);
    if (outcome == HistoryWrite::kBroken) {
        // Found broken under way: closed, moved aside, and the results go to a new one.
        {
            std::lock_guard<std::mutex> lock(m_storeLock);
            if (m_store == store) m_store.reset();
        }
        store.reset();
        std::string movedTo;
        if (CHistoryStore::MoveAside(m_path, *m_files, m_clock(), &movedTo))
            Tell(RecorderTrouble::kHistoryMovedAside, movedTo);
        store = Store();
        if (!store) return false;
        // Tried once more only: a second kBroken ends in the failure case below.
        outcome = store->Write(batch, wait);
    }
    switch (outcome) {
    case HistoryWrite::kWritten: {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only appended to since the batch was taken.
        m_waiting.erase(m_waiting.begin(),
                        m_waiting.begin() + static_cast<std::ptrdiff_t>(batch.size()));
        return m_waiting.empty();
    }
    case HistoryWrite::kBusy:
        return false;  // another writer: the thread tries again
    case HistoryWrite::kFull:
        Tell(RecorderTrouble::kHistoryNotWritten, "the disk is full");
        return false;
    case HistoryWrite::kBroken:
    case HistoryWrite::kFailed:
        Tell(RecorderTrouble::kHistoryNotWritten, "the database cannot be written");
        return false;
    }
    return false;
}

void CResultRecorder::Tell(RecorderTrouble trouble, const std::string& detail) {
    // The exchange lets one caller through per trouble. The enum value is the index, so a new
    // RecorderTrouble needs a larger m_told.
    if (m_told[static_cast<size_t>(trouble)].exchange(true)) return;
    if (m_tell) m_tell(trouble, detail);
}

// Wakes after 3000 ms or on a notify and decides from the shared state alone, so a notify missed
// while it works only delays a removal by one wait.
void CResultRecorder::Background() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kRetryMilliseconds));
        if (m_stopping) break;
        const bool pending = !m_waiting.empty() && m_historyDays > 0;
        const bool removal = m_removalDue;
        const int days = m_historyDays;
        // Cleared before the work, so that a request made during it is kept for the next round.
        m_removalDue = false;
        lock.unlock();
        if (pending) WriteWaiting(kRetryWait);
        if (removal && days > 0) {
            const std::shared_ptr<CHistoryStore> store = Store();
            const int64_t now = m_clock();
            // With 30 days kept, the cutoff is 2592000 seconds before now.
            if (store)
                store->RemoveBefore(now - days * kSecondsPerDay, now,
                                    [this] { return m_stop.load(); });
        }
        lock.lock();
    }
}

// The reader: whatever database stands behind the history now; nothing while it is off.
std::vector<CTargetStatus> CResultRecorder::Statuses(int64_t now) {
    // The local shared_ptr keeps the store alive through the read even if WriteWaiting drops
    // m_store meanwhile.
    const std::shared_ptr<CHistoryStore> store = Store();
    return store ? store->Statuses(now) : std::vector<CTargetStatus>{};
}

std::vector<CHistoryResult> CResultRecorder::Results(const std::string& target, int64_t from,
                                                     int64_t to) {
    const std::shared_ptr<CHistoryStore> store = Store();
    return store ? store->Results(target, from, to) : std::vector<CHistoryResult>{};
}

void CResultRecorder::ForEachResult(const std::vector<std::string>& targets, int64_t from,
                                    int64_t to,
                                    const std::function<void(const CHistoryResult&)>& take) {
    const std::shared_ptr<CHistoryStore> store = Store();
    if (store) store->ForEachResult(targets, from, to, take);
}

std::vector<COutage> CResultRecorder::Outages(const std::string& target, int64_t from, int64_t to) {
    const std::shared_ptr<CHistoryStore> store = Store();
    return store ? store->Outages(target, from, to) : std::vector<COutage>{};
}
