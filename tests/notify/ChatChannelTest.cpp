// A chat destination as a channel, with its post replaced: Tell never waits for a post; a
// failed post, a full queue and a stored address that may not be posted to come back through
// the notifier as delivery failures for the other channels; a 429 is retried once after its
// Retry-After; the notices a destination hears; the bound at exit.
#include "notify/ChatChannel.h"
#include "notify/Notifier.h"
#include "settings/ChatDestination.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/Cp932Utf8ForTests.h"
#include "tests/support/RecordingChannel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The replaced post: records each request's body, answers as told, and may hold every post
// until released (a service that does not answer yet).
struct CFakeService {
    // Guards the fields below, which the channel's posting thread and the test's thread share.
    // Tests also touch two of them without it: they fill answers before the first Tell, and read
    // bodies once the posts they waited for have been recorded.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> bodies;
    std::vector<CChatAnswer> answers;  // in turn; the last one again once they are used up
    bool held = false;
    size_t inside = 0;  // posts waiting inside

    // Counts itself in before it waits and records the body only after the hold ends. A held post
    // is therefore visible to WaitInside while Posts() does not yet count it.
    CChatAnswer Post(const CChatRequest& request) {
        std::unique_lock<std::mutex> guard(lock);
        ++inside;
        changed.notify_all();
        // The wait gives up the mutex while it sleeps, so Release, Posts and further posts can
        // still get in during a hold. It has no time limit: a test that holds the service must
        // release it.
        changed.wait(guard, [&] { return !held; });
        --inside;
        bodies.push_back(request.body);
        CChatAnswer answer;
        answer.kind = CChatAnswer::Kind::kAnswered;
        answer.status = 200;
        if (!answers.empty()) {
            answer = answers.front();
            // The last answer is kept, so {429, 200} answers 429 once and then 200 from there on,
            // while {404} answers 404 to each post.
            if (answers.size() > 1) answers.erase(answers.begin());
        }
        changed.notify_all();
        return answer;
    }
    void Hold() {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        held = false;
        changed.notify_all();
    }
    // inside goes down again as posts leave, so this is only dependable while the service is held.
    // It returns false after 10 s instead of hanging the run.
    bool WaitInside(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside >= count; });
    }
    // Counts recorded posts over the whole test and is content with more than asked for. A test
    // that needs an exact number compares Posts() after Finish().
    bool WaitPosts(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10),
                                [&] { return bodies.size() >= count; });
    }
    size_t Posts() {
        std::lock_guard<std::mutex> guard(lock);
        return bodies.size();
    }
};

// retryAfter is the raw text of the header, so that cases can pass a date or nonsense as well as
// seconds.
CChatAnswer Status(int status, const char* retryAfter = "") {
    CChatAnswer answer;
    answer.kind = CChatAnswer::Kind::kAnswered;
    answer.status = status;
    answer.retryAfter = retryAfter;
    return answer;
}

CNotice Down(const std::string& address) {
    CNotice notice;
    notice.kind = NoticeKind::kDown;
    // Both texts carry the address, which lets a test recognise a notice in a posted body by its
    // address alone.
    notice.line = notice.targetText = "HTTP　|　80ポート　|　" + address;
    notice.kindText = "HTTP";
    notice.portText = "80";
    notice.address = address;
    notice.logSwitch = true;
    return notice;
}

// A notifier with the log, the tray and two chat destinations, 1 and 2, both Slack.
struct CChatFixture {
    // The order of these members matters. The initializers of chat1 and chat2 call Chat, which
    // needs the profile and a service already built; and since members are destroyed in reverse,
    // the services outlive the channels that post into them.
    std::shared_ptr<CMemoryProfileStore> profile = std::make_shared<CMemoryProfileStore>();
    CFakeService first, second;
    std::shared_ptr<CRecordingChannel> log = std::make_shared<CRecordingChannel>(kLogChannel);
    std::shared_ptr<CRecordingChannel> tray = std::make_shared<CRecordingChannel>(kTrayChannel);
    std::unique_ptr<CNotifier> notifier = std::make_unique<CNotifier>();
    std::shared_ptr<CChatChannel> chat1 = Chat(1, first);
    std::shared_ptr<CChatChannel> chat2 = Chat(2, second);

    // The body runs after the member initializers, so both channels exist before their
    // destinations are stored. They have to read the profile when a notice comes, not when they
    // are constructed; tests that call SetUp again rely on the same thing.
    CChatFixture() {
        SetUp(1, ChatKind::kSlack);
        SetUp(2, ChatKind::kSlack);
        notifier->Add(kLogChannel, log);
        notifier->Add(kTrayChannel, tray);
        notifier->Add(kOtherChannel, chat1);
        notifier->Add(kOtherChannel, chat2);
    }
    // Runs before any member is destroyed. If a failed ASSERT leaves a test while a service is
    // held, its post would otherwise wait on with nobody left to release it.
    ~CChatFixture() {
        first.Release();
        second.Release();
    }
    std::shared_ptr<CChatChannel> Chat(int number, CFakeService& service) {
        // The post captures the service by reference, so the channel must not outlive it. The
        // clock stands still at 09:00:00 with an offset of 540 minutes, that is +09:00.
        return std::make_shared<CChatChannel>(
            profile, number, [&service](const CChatRequest& r) { return service.Post(r); },
            [] { return CMailTime{2027, 1, 3, 9, 0, 0, 540}; }, TestUtf8FromCp932);
    }
    // Calling it again for the same number overwrites what was stored; with kNone it silences that
    // destination. The ASSERT only leaves this function, not the test that called it.
    void SetUp(int number, ChatKind kind, const std::string& url = "https://localhost/hook") {
        CChatDestination destination;
        destination.number = number;
        destination.kind = static_cast<uint32_t>(kind);
        destination.url = url;
        ASSERT_TRUE(WriteChatDestination(*profile, destination));
    }
    // Tests call this before they count, so that a late post or failure notice is not missed. The
    // 10 s are a ceiling, and one test calls it twice.
    void Finish() { notifier->FinishBy(Clock::now() + std::chrono::seconds(10)); }
    std::vector<CNotice> Failures(const std::shared_ptr<CRecordingChannel>& channel) {
        std::vector<CNotice> failures;
        for (const CNotice& notice : channel->Notices())
            if (notice.kind == NoticeKind::kDeliveryFailed) failures.push_back(notice);
        return failures;
    }
};

// Until no notice waits and none is in flight, within 10 s.
bool WaitIdle(const CChatChannel& channel) {
    // Polls every 10 ms and reports running out of time as false, so the caller has to check the
    // result.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (channel.Waiting() != 0) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Only for bodies with a top-level "text" string, such as Slack's. Malformed JSON or another type
// throws, which gtest reports as a failure of the test.
std::string TextOf(const std::string& body) {
    return nlohmann::json::parse(body)["text"].get<std::string>();
}

TEST(ChatChannel, TellReturnsWhileThePostStillWaitsForItsService) {
    CChatFixture f;
    f.first.Hold();
    f.notifier->Tell(Down("web01"));
    // Makes sure web01 is in flight before the next two are told; without this the counts below
    // would depend on thread timing.
    ASSERT_TRUE(f.first.WaitInside(1));
    // The post is held inside the service; the worker goes on telling.
    f.notifier->Tell(Down("web02"));
    f.notifier->Tell(Down("web03"));
    EXPECT_EQ(f.first.Posts(), 0u);
    // web01 in flight plus web02 and web03 queued make three: Waiting() includes the post being
    // made.
    EXPECT_EQ(f.chat1->Waiting(), 3u);
    f.first.Release();
    ASSERT_TRUE(f.first.WaitPosts(3));
    ASSERT_TRUE(f.second.WaitPosts(3));
    std::vector<std::string> order;
    // Read without the lock, which is possible because the three expected posts have all been
    // recorded by now.
    for (const std::string& body : f.first.bodies) order.push_back(TextOf(body));
    ASSERT_EQ(order.size(), 3u);
    EXPECT_NE(order[0].find("web01"), std::string::npos);
    EXPECT_NE(order[2].find("web03"), std::string::npos);
    f.Finish();
    EXPECT_TRUE(f.Failures(f.log).empty());
}

TEST(ChatChannel, AFailedPostIsADeliveryFailureForTheOtherChannels) {
    CChatFixture f;
    // A single answer is repeated, so a second post to this destination would fail too and show up
    // in the counts.
    f.first.answers = {Status(404)};
    f.notifier->Tell(Down("web01"));
    ASSERT_TRUE(f.first.WaitPosts(1));
    f.Finish();
    const std::vector<CNotice> logged = f.Failures(f.log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].who, "通知先1（Slack）");
    EXPECT_NE(logged[0].detail.find("HTTP 404"), std::string::npos);
    // The failure carries the address of the notice that was not delivered, so a reader can tell
    // which target went untold.
    EXPECT_EQ(logged[0].address, "web01");
    EXPECT_EQ(f.Failures(f.tray).size(), 1u);
    // The other destination hears of it; the one that failed is not asked again.
    ASSERT_TRUE(f.second.WaitPosts(2));
    f.Finish();
    // The second destination gets the down notice first and the failure after it, hence index 1.
    // The failure's text must still name web01.
    EXPECT_EQ(nlohmann::json::parse(f.second.bodies[1])["text"].get<std::string>().find("web01") !=
                  std::string::npos,
              true);
    // Were the failure also sent to the destination that failed, each failed post would bring on
    // another one.
    EXPECT_EQ(f.first.Posts(), 1u);
}

TEST(ChatChannel, ATooManyRequestsAnswerIsRetriedOnceAfterItsWait) {
    struct Case {
        std::vector<CChatAnswer> answers;
        size_t posts;
        size_t failures;
    };
    // Where the first answer must not be retried, a 200 follows it: a wrong retry would show as
    // two posts and no failure. Row two allows one retry only, so its second 429 is a failure. 61
    // s is just over the longest accepted wait, and a Retry-After in date form is not waited for.
    const std::vector<Case> cases = {
        {{Status(429, "1"), Status(200)}, 2, 0},
        {{Status(429, "0"), Status(429, "0")}, 2, 1},
        {{Status(429, "61"), Status(200)}, 1, 1},
        {{Status(429, "Wed, 21 Oct 2026 07:28:00 GMT"), Status(200)}, 1, 1},
        {{Status(429, ""), Status(200)}, 1, 1},
        {{Status(302), Status(200)}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers[0].retryAfter + " " + std::to_string(c.answers[0].status));
        CChatFixture f;
        // With destination 2 off, only the destination under test is posted to.
        f.SetUp(2, ChatKind::kNone);
        f.first.answers = c.answers;
        f.notifier->Tell(Down("web01"));
        // In the first case this includes the real wait of 1 s before the retry, well within the
        // 10 s of WaitPosts.
        ASSERT_TRUE(f.first.WaitPosts(c.posts));
        f.Finish();
        EXPECT_EQ(f.first.Posts(), c.posts);
        EXPECT_EQ(f.Failures(f.log).size(), c.failures);
    }
}

TEST(ChatChannel, AFullQueueDropsTheOldestToldAsOneFailure) {
    CChatFixture f;
    f.SetUp(2, ChatKind::kNone);
    f.first.Hold();
    f.notifier->Tell(Down("first"));
    // "first" must have left the queue before the flood starts. If it still waited there, it would
    // be the oldest and be dropped, and each number below would shift by one.
    ASSERT_TRUE(f.first.WaitInside(1));
    const size_t extra = 10;
    // 266 notices go into 256 places, so web0 to web9, the ten oldest, are pushed out.
    for (size_t i = 0; i < CChatChannel::kQueueMost + extra; ++i)
        f.notifier->Tell(Down("web" + std::to_string(i)));
    // A full queue of 256 and the one in flight.
    EXPECT_EQ(f.chat1->Waiting(), CChatChannel::kQueueMost + 1);
    f.first.Release();
    ASSERT_TRUE(f.first.WaitPosts(CChatChannel::kQueueMost + 1));
    f.Finish();
    // The one in flight, then the newest 256: web10 to web265.
    EXPECT_EQ(f.first.Posts(), CChatChannel::kQueueMost + 1);
    // The line break keeps web100 to web109 from matching as web10.
    EXPECT_NE(TextOf(f.first.bodies[1]).find("web10\n"), std::string::npos)
        << TextOf(f.first.bodies[1]);
    const std::vector<CNotice> failures = f.Failures(f.log);
    // Ten drops are gathered into one notice that gives their number and the address of the first
    // one lost, web0.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].detail.find("10件"), std::string::npos);
    EXPECT_EQ(failures[0].address, "web0");
}

TEST(ChatChannel, OnlyTheNoticesItsMaskNamesArePosted) {
    CChatFixture f;
    f.SetUp(2, ChatKind::kNone);
    // 2 is the bit of kBackUp and 32 that of kDeliveryFailed, so kDown with bit 1 is left out.
    // kAnswered has no bit and no mask can let it through.
    ASSERT_TRUE(f.profile->WriteProfileInt("Notify", "ChannelNotices1", 2 | 32));
    f.notifier->Tell(Down("web01"));
    CNotice up = Down("web02");
    up.kind = NoticeKind::kBackUp;
    f.notifier->Tell(up);
    CNotice answered = Down("web03");
    answered.kind = NoticeKind::kAnswered;
    f.notifier->Tell(answered);
    ASSERT_TRUE(f.first.WaitPosts(1));
    f.Finish();
    // Of the three notices only web02, the one that came back up, is posted.
    ASSERT_EQ(f.first.Posts(), 1u);
    EXPECT_NE(TextOf(f.first.bodies[0]).find("web02"), std::string::npos);
}

TEST(ChatChannel, AStoredAddressThatMayNotBePostedToIsToldOnce) {
    // Plain http, a space, a line break that could split a request, no address, and one of 2058
    // characters where 2048 are allowed.
    const std::vector<std::string> urls = {"http://hooks.example.test/x", "https://x/a b",
                                           "https://x/a\r\nb", "",
                                           "https://x/" + std::string(2048, 'k')};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url.substr(0, 40));
        CChatFixture f;
        f.SetUp(1, ChatKind::kSlack, url);
        f.notifier->Tell(Down("web01"));
        f.notifier->Tell(Down("web02"));
        // The second destination serves as the witness: its third post shows that the failure has
        // been told before the counts are taken.
        ASSERT_TRUE(f.second.WaitPosts(3));  // two notices and the one failure
        f.Finish();
        EXPECT_EQ(f.first.Posts(), 0u);
        // Both notices fail for the same reason, yet the log hears of it once and not per notice.
        EXPECT_EQ(f.Failures(f.log).size(), 1u);
    }
}

TEST(ChatChannel, ADestinationNotSetUpHearsNothingAndSendsPingElsewhere) {
    auto profile = std::make_shared<CMemoryProfileStore>();
    CFakeService service;
    CNotifier notifier;
    // Nothing is stored for number 4, so its kind reads as none. The service is declared before
    // the notifier and the channel and so outlives both.
    auto chat = std::make_shared<CChatChannel>(
        profile, 4, [&](const CChatRequest& r) { return service.Post(r); },
        [] { return CMailTime{2027, 1, 3, 9, 0, 0, 540}; }, TestUtf8FromCp932);
    notifier.Add(kOtherChannel, chat);
    EXPECT_FALSE(chat->InUse());
    EXPECT_FALSE(notifier.HasOtherChannels());
    notifier.Tell(Down("web01"));
    EXPECT_EQ(chat->Waiting(), 0u);
    // Storing a kind is enough to bring the channel into use: it is not added again, so the
    // notifier must ask it afresh each time.
    ASSERT_TRUE(profile->WriteProfileInt("Notify", "ChannelKind4", 3));
    EXPECT_TRUE(notifier.HasOtherChannels());
}

TEST(ChatChannel, AtExitWaitingPostsGetTheBoundAndNoMore) {
    CChatFixture f;
    f.first.Hold();
    f.notifier->Tell(Down("web01"));
    f.notifier->Tell(Down("web02"));
    ASSERT_TRUE(f.first.WaitInside(1));
    // Short enough to keep the test quick; the held post cannot end before it, so FinishBy has to
    // run into the limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(300);
    f.notifier->FinishBy(deadline);
    // Returning earlier would mean that FinishBy gave up on a post that still had time.
    EXPECT_GE(Clock::now(), deadline);
    // Released past the deadline: the post in flight ends, what waited is dropped.
    f.first.Release();
    ASSERT_TRUE(f.first.WaitPosts(1));
    // Waiting() reaches 0 although web02 was never posted, which shows that it was dropped and not
    // left in the queue.
    EXPECT_TRUE(WaitIdle(*f.chat1));
    // The notifier and the fixture's own pointer are let go before the last count, so a post made
    // while they are being torn down would be counted too.
    f.notifier.reset();
    f.chat1.reset();
    EXPECT_EQ(f.first.Posts(), 1u);
}

}  // namespace
