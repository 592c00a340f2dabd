#pragma once
// One chat or webhook destination ("Notify", N) as a channel. Tell never waits on the network:
// it only puts the notice in the destination's queue, and one thread of the channel's own
// posts them in turn, each post bounded by the web request (10 s to connect, 15 s in all, at
// most 64 KiB of answer, no redirect followed). So a destination that never answers delays no
// mail and no box, in either mode.
//
// What it could not deliver (a refused post, an address that may not be posted to, notices
// dropped from a full queue) goes back to the notifier through the late report, which tells
// it to the other channels as a kDeliveryFailed notice. The destination's values are read
// from the profile at each post, like the mail accounts': what the window "通知先" stores
// counts from the next notice on.
#include "mail/SmtpMessage.h"
#include "notify/ChatPayload.h"
#include "notify/Notice.h"

#include <chrono>
#include <functional>
#include <memory>

class IProfileStore;

class CChatChannel final : public INoticeChannel {
public:
    // Sends one request and reads its answer within the bounds (ChatPost_win.h: the web
    // request); runs on the channel's thread.
    using PostFunction = std::function<CChatAnswer(const CChatRequest&)>;
    // The local time now, with its offset.
    using ClockFunction = std::function<CMailTime()>;

    // At most this many notices wait; past it the oldest go, told as one delivery failure.
    static constexpr size_t kQueueMost = 256;

    // `number`: the destination, 1 to ProfileKeys::kChannelCount.
    CChatChannel(std::shared_ptr<const IProfileStore> profile, int number, PostFunction post,
                 ClockFunction clock, Cp932ToUtf8 toUtf8);
    // Ends its thread: what waits is dropped, a post in flight is given up to 2 s (none past
    // the deadline of FinishBy), then left to end within its own bound.
    ~CChatChannel() override;
    CChatChannel(const CChatChannel&) = delete;
    CChatChannel& operator=(const CChatChannel&) = delete;

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;
    // Set up: its kind is not 0.
    bool InUse() const override;
    void SetLateFailureReport(LateFailureReport report) override;
    void FinishBy(std::chrono::steady_clock::time_point deadline) override;

    // A test's view: notices waiting, the one in flight counted.
    size_t Waiting() const;

private:
    struct CState;
    static void Run(const std::shared_ptr<CState>& state);
    static void Deliver(CState& state, const CNotice& notice);

    std::shared_ptr<CState> m_state;
};
