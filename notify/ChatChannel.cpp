#include "notify/ChatChannel.h"

#include "settings/ChatDestination.h"
#include "settings/ProfileStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A channel going away without FinishBy gives the post in flight this long before it leaves the
// thread alone.
constexpr std::chrono::milliseconds kEndBound{2000};

}  // namespace

struct CChatChannel::CState {
    CState(std::shared_ptr<const IProfileStore> profile, int number, PostFunction post,
           ClockFunction clock, Cp932ToUtf8 toUtf8)
        : profile(std::move(profile)),
          number(number),
          post(std::move(post)),
          clock(std::move(clock)),
          toUtf8(std::move(toUtf8)) {}

    const std::shared_ptr<const IProfileStore> profile;
    const int number;
    const PostFunction post;
    const ClockFunction clock;
    const Cp932ToUtf8 toUtf8;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<CNotice> queue;
    bool busy = false;                          // a notice is being posted
    bool stopping = false;                      // no more notices are taken
    std::optional<Clock::time_point> deadline;  // what waits past it is dropped
    bool threadStarted = false;
    bool threadEnded = false;
    std::thread thread;
    // Dropped from a full queue since last told, and the first of them that may be told of.
    size_t dropped = 0;
    std::optional<CNotice> firstDropped;
    // The stored destination may not be posted to: told once, until it may again.
    bool toldFault = false;

    // Held while a report runs, so that taking the report back waits for it.
    std::mutex reportLock;
    LateFailureReport report;

    void Report(const CNotice& notice, const CDeliveryFailure& failure) {
        std::lock_guard<std::mutex> guard(reportLock);
        if (report) report(notice, {failure});
    }
    // Waits until `until` or the stop's deadline, whichever is first; false when the stop cut
    // it short.
    bool WaitUntil(Clock::time_point until) {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (deadline && Clock::now() >= *deadline) return false;
            const Clock::time_point end = deadline && *deadline < until ? *deadline : until;
            if (Clock::now() >= until) return true;
            changed.wait_until(guard, end);
        }
    }
};

CChatChannel::CChatChannel(std::shared_ptr<const IProfileStore> profile, int number,
                           PostFunction post, ClockFunction clock, Cp932ToUtf8 toUtf8)
    : m_state(std::make_shared<CState>(std::move(profile), number, std::move(post),
                                       std::move(clock), std::move(toUtf8))) {}

CChatChannel::~CChatChannel() {
    CState& state = *m_state;
    SetLateFailureReport(nullptr);
    std::unique_lock<std::mutex> guard(state.lock);
    state.stopping = true;
    // After FinishBy the post in flight has had its time: the thread is left alone at once.
    const Clock::time_point until = state.deadline ? *state.deadline : Clock::now() + kEndBound;
    if (!state.deadline) state.deadline = Clock::now();
    state.queue.clear();
    state.changed.notify_all();
    if (!state.threadStarted) return;
    state.changed.wait_until(guard, until, [&] { return state.threadEnded; });
    const bool ended = state.threadEnded;
    std::thread thread = std::move(state.thread);
    guard.unlock();
    // A thread still in a post keeps the state alive through its own reference and ends
    // within the post's bound.
    if (ended)
        thread.join();
    else
        thread.detach();
}

bool CChatChannel::InUse() const { return ReadChatKind(*m_state->profile, m_state->number) != 0; }

void CChatChannel::SetLateFailureReport(LateFailureReport report) {
    std::lock_guard<std::mutex> guard(m_state->reportLock);
    m_state->report = std::move(report);
}

void CChatChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) {
    CState& state = *m_state;
    // Only what this destination hears waits; its kind and its notices are plain numbers.
    if (ReadChatKind(*state.profile, state.number) == 0) return;
    if (!ChatHears(ReadChatNotices(*state.profile, state.number), notice.kind)) return;
    CNotice waiting = notice;
    // Told when it happened, not when the queue got to it.
    if (waiting.foundAt.year <= 1970 && state.clock) waiting.foundAt = state.clock();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.stopping) return;
    if (state.queue.size() >= kQueueMost) {
        CNotice& oldest = state.queue.front();
        if (!state.firstDropped && oldest.kind != NoticeKind::kDeliveryFailed)
            state.firstDropped = std::move(oldest);
        ++state.dropped;
        state.queue.pop_front();
    }
    state.queue.push_back(std::move(waiting));
    if (!state.threadStarted) {
        try {
            std::shared_ptr<CState> shared = m_state;
            state.thread = std::thread([shared]() noexcept { Run(shared); });
            state.threadStarted = true;
        } catch (const std::system_error&) {
            state.queue.clear();
            CChatDestination destination;
            destination.number = state.number;
            destination.kind = ReadChatKind(*state.profile, state.number);
            failures.push_back(
                {ChatDestinationName(destination), "送信用のスレッドを始められませんでした"});
            return;
        }
    }
    state.changed.notify_all();
}

void CChatChannel::FinishBy(std::chrono::steady_clock::time_point deadline) {
    CState& state = *m_state;
    std::unique_lock<std::mutex> guard(state.lock);
    state.stopping = true;
    if (!state.deadline || deadline < *state.deadline) state.deadline = deadline;
    state.changed.notify_all();
    if (!state.threadStarted) return;
    state.changed.wait_until(
        guard, deadline, [&] { return state.threadEnded || (state.queue.empty() && !state.busy); });
}

size_t CChatChannel::Waiting() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->queue.size() + (m_state->busy ? 1 : 0);
}

void CChatChannel::Run(const std::shared_ptr<CState>& shared) {
    CState& state = *shared;
    for (;;) {
        CNotice notice;
        size_t dropped = 0;
        std::optional<CNotice> firstDropped;
        {
            std::unique_lock<std::mutex> guard(state.lock);
            state.changed.wait(guard, [&] { return !state.queue.empty() || state.stopping; });
            const bool late = state.deadline && Clock::now() >= *state.deadline;
            if (state.queue.empty() || late) {
                state.queue.clear();
                break;
            }
            notice = std::move(state.queue.front());
            state.queue.pop_front();
            state.busy = true;
            dropped = state.dropped;
            firstDropped = std::move(state.firstDropped);
            state.dropped = 0;
            state.firstDropped.reset();
        }
        try {
            if (dropped > 0 && firstDropped) {
                CChatDestination destination;
                destination.number = state.number;
                destination.kind = ReadChatKind(*state.profile, state.number);
                state.Report(
                    *firstDropped,
                    {ChatDestinationName(destination),
                     "送信待ちの通知が" + std::to_string(kQueueMost) + "件を超えたため、古い通知" +
                         std::to_string(dropped) + "件を送らずに捨てました"});
            }
            Deliver(state, notice);
        } catch (...) {
            // A notice that could not even be built (memory ran out) is lost; the next one may go.
        }
        std::lock_guard<std::mutex> guard(state.lock);
        state.busy = false;
        state.changed.notify_all();
    }
    std::lock_guard<std::mutex> guard(state.lock);
    state.busy = false;
    state.threadEnded = true;
    state.changed.notify_all();
}

void CChatChannel::Deliver(CState& state, const CNotice& notice) {
    // Read afresh: the window may have changed it since the notice was queued.
    const CChatDestination destination = ReadChatDestination(*state.profile, state.number);
    if (destination.kind == 0) return;  // turned off meanwhile
    const std::string name = ChatDestinationName(destination);
    const std::string fault = ChatDestinationFault(destination);
    if (!fault.empty()) {
        bool tell = false;
        {
            std::lock_guard<std::mutex> guard(state.lock);
            tell = !state.toldFault;
            state.toldFault = true;
        }
        if (tell)
            state.Report(notice, {name, fault + "（設定を直すまで、この通知先には送りません）"});
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.toldFault = false;
    }
    const CMailTime now = state.clock ? state.clock() : CMailTime();
    const CChatRequest request =
        BuildChatRequest(destination, ChatMessageOf(notice, now, state.toUtf8));
    CChatVerdict verdict = JudgeChatAnswer(state.post(request));
    if (verdict.outcome == CChatVerdict::Outcome::kRetry) {
        // Once, after the wait the service asked for; at exit not past the deadline.
        if (!state.WaitUntil(Clock::now() + std::chrono::seconds(verdict.retrySeconds))) return;
        verdict = JudgeChatAnswer(state.post(request));
    }
    if (verdict.outcome != CChatVerdict::Outcome::kDelivered)
        state.Report(notice, {name, verdict.words});
}
