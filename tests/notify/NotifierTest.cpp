// The notifier's rules: which channel hears which notice and in what order, what is told once
// per run, the stop between channels, and that a channel that could not deliver raises a
// delivery failure, which raises none.
#include "notify/Notifier.h"
#include "tests/support/RecordingChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The program's four channels and one beyond them, all writing into one trace.
struct CNotifierFixture {
    std::vector<std::string> trace;
    std::mutex lock;
    bool stopping = false;
    CNotifier notifier{[this] { return stopping; }};
    std::shared_ptr<CRecordingChannel> mail = Add(kMailChannel);
    std::shared_ptr<CRecordingChannel> box = Add(kBoxChannel);
    std::shared_ptr<CRecordingChannel> log = Add(kLogChannel);
    std::shared_ptr<CRecordingChannel> tray = Add(kTrayChannel);

    std::shared_ptr<CRecordingChannel> Add(ChannelRole role) {
        auto channel = std::make_shared<CRecordingChannel>(role, [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(lock);
            trace.push_back(line);
        });
        notifier.Add(role, channel);
        return channel;
    }
};

CNotice Down(NoticeOccasion occasion = NoticeOccasion::kPass, bool logSwitch = true) {
    CNotice notice;
    notice.kind = NoticeKind::kDown;
    notice.occasion = occasion;
    notice.line = notice.targetText = "HTTP　|　80ポート　|　web01";
    notice.kindText = "HTTP";
    notice.portText = "80";
    notice.address = "web01";
    notice.logSwitch = logSwitch;
    return notice;
}

const std::string kDownBox =
    "HTTP　|　80ポート　|　web01のアドレスのサーバーは、落ちている可能性があります。";
const std::string kDownLog = "log 2024年1月5日 9:3:7 [失敗] HTTP　|　80ポート　|　web01";

TEST(Notifier, ADownTargetIsMailedShownAndLoggedInThatOrder) {
    CNotifierFixture f;
    f.notifier.Tell(Down());
    EXPECT_THAT(f.trace, ElementsAre("mail web01", "message " + kDownBox, kDownLog));
}

TEST(Notifier, TheOccasionDecidesTheBoxAndTheLog) {
    CNotifierFixture unattended;
    unattended.notifier.Tell(Down(NoticeOccasion::kUnattendedPass));
    EXPECT_THAT(
        unattended.trace,
        ElementsAre("mail web01", "box [HTTP　|　80ポート　|　web01] " + kDownBox, kDownLog));

    CNotifierFixture manual;
    manual.notifier.Tell(Down(NoticeOccasion::kManualCheck));
    EXPECT_THAT(
        manual.trace,
        ElementsAre("mail web01",
                    "message (80ポート)web01のアドレスのサーバーは、落ちている可能性があります。"));

    CNotifierFixture noLog;
    noLog.notifier.Tell(Down(NoticeOccasion::kPass, false));
    EXPECT_THAT(noLog.trace, ElementsAre("mail web01", "message " + kDownBox));
}

// Kestping.exe mailed and logged the PING target itself: only the box is left to tell.
TEST(Notifier, WhatWasToldElsewhereIsNotToldAgain) {
    CNotifierFixture f;
    CNotice ping = Down(NoticeOccasion::kUnattendedPass);
    ping.toldElsewhere = kMailChannel | kLogChannel;
    f.notifier.Tell(ping);
    ASSERT_EQ(f.trace.size(), 1u);
    EXPECT_EQ(f.trace[0].rfind("box [", 0), 0u);
}

TEST(Notifier, NoFurtherChannelHearsANoticeOnceShutdownHasBegun) {
    CNotifierFixture f;
    f.notifier.Add(kOtherChannel, std::make_shared<CRecordingChannel>(kOtherChannel));
    // Shutdown begins while the mail goes.
    auto stopper = std::make_shared<CRecordingChannel>(kMailChannel, nullptr, [&](const CNotice&) {
        f.stopping = true;
        return std::vector<std::string>{};
    });
    CNotifier notifier([&] { return f.stopping; });
    notifier.Add(kMailChannel, f.mail);
    notifier.Add(kMailChannel, stopper);
    notifier.Add(kBoxChannel, f.box);
    notifier.Add(kLogChannel, f.log);
    notifier.Tell(Down());
    EXPECT_THAT(f.trace, ElementsAre("mail web01"));
    notifier.Tell(Down());
    EXPECT_THAT(f.trace, ElementsAre("mail web01"));
}

TEST(Notifier, TargetsThatCannotBeExaminedAreToldOncePerRunForEachKind) {
    CNotifierFixture f;
    for (int pass = 0; pass < 3; ++pass)
        for (Unexamined what :
             {Unexamined::kHttpTargets, Unexamined::kPingTargets, Unexamined::kTcpTargets,
              Unexamined::kTargetList, Unexamined::kWatchState}) {
            CNotice notice;
            notice.kind = NoticeKind::kUnexamined;
            notice.what = what;
            notice.logSwitch = true;
            f.notifier.Tell(notice);
        }
    ASSERT_EQ(f.trace.size(), 7u);
    EXPECT_EQ(f.trace[0], "unexamined http");
    EXPECT_EQ(f.trace[1], "unexamined ping");
    EXPECT_EQ(f.trace[2], "unexamined tcp");
    // The list that cannot be read holds no box: the log and a balloon say it.
    EXPECT_NE(f.trace[3].find(" [確認不可] 監視リスト（URL.TXT）を読めなかった"), std::string::npos)
        << f.trace[3];
    EXPECT_EQ(f.trace[4].rfind("balloon 監視リストを読めません: ", 0), 0u) << f.trace[4];
    // Neither does a state file that cannot be written.
    EXPECT_NE(f.trace[5].find(" [確認不可] 無人の監視の記録（WatchState.txt）を書き込めない"),
              std::string::npos)
        << f.trace[5];
    EXPECT_EQ(f.trace[6].rfind("balloon 無人の監視の記録を残せません: ", 0), 0u) << f.trace[6];
}

// A state file that cannot be written goes to the log only with the switch on, as every line
// of the log does, and to the tray whatever the switch says; a box never waits for it.
TEST(Notifier, AStateNotKeptIsBalloonedWhateverTheLogSwitch) {
    CNotifierFixture f;
    CNotice state;
    state.kind = NoticeKind::kUnexamined;
    state.what = Unexamined::kWatchState;
    state.occasion = NoticeOccasion::kUnattendedPass;
    state.logSwitch = false;
    f.notifier.Tell(state);
    f.notifier.Tell(state);
    ASSERT_THAT(f.trace, ::testing::SizeIs(1));
    EXPECT_EQ(f.trace[0].rfind("balloon 無人の監視の記録を残せません: ", 0), 0u) << f.trace[0];
    EXPECT_THAT(f.box->Notices(), IsEmpty());
}

// The history's and the metrics file's troubles: the log and a balloon, once per run each,
// never a box, whatever the occasion.
TEST(Notifier, TheHistorysAndTheMetricsFilesTroublesAreLoggedAndBalloonedOncePerRun) {
    CNotifierFixture f;
    const struct {
        Unexamined what;
        std::string detail, logged, balloon;
    } cases[] = {
        {Unexamined::kHistoryMovedAside, "C:\\ProgramData\\Tovrel\\History.db.bad-20270103T090507",
         " [確認不可] "
         "監視の履歴（History.db）が壊れていたため、次の名前に移して新しい履歴を作りました"
         "：C:\\ProgramData\\Tovrel\\History.db.bad-20270103T090507",
         "balloon 監視の履歴に問題があります: "},
        {Unexamined::kHistoryNotWritten, "",
         " [確認不可] 監視の結果を履歴（History.db）に書き込めません",
         "balloon 監視の履歴に問題があります: "},
        {Unexamined::kMetricsFile, "D:\\none\\tovrel.prom",
         " [確認不可] Prometheus 用のファイル（MetricsFile）を書き込めません。",
         "balloon Prometheus 用のファイルを書けません: "},
    };
    for (const auto& c : cases) {
        f.trace.clear();
        for (NoticeOccasion occasion : {NoticeOccasion::kPass, NoticeOccasion::kUnattendedPass,
                                        NoticeOccasion::kManualCheck}) {
            CNotice notice;
            notice.kind = NoticeKind::kUnexamined;
            notice.what = c.what;
            notice.occasion = occasion;
            notice.detail = c.detail;
            notice.logSwitch = true;
            f.notifier.Tell(notice);
        }
        ASSERT_EQ(f.trace.size(), 2u) << c.logged;
        EXPECT_NE(f.trace[0].find(c.logged), std::string::npos) << f.trace[0];
        EXPECT_EQ(f.trace[1].rfind(c.balloon, 0), 0u) << f.trace[1];
        EXPECT_NE(f.trace[1].find(c.detail), std::string::npos) << f.trace[1];
    }
    EXPECT_THAT(f.box->Notices(), IsEmpty());
}

TEST(Notifier, AnAccountThatCouldNotDeliverIsLoggedEveryTimeAndBalloonedOncePerRun) {
    CNotifierFixture f;
    f.mail->failWith = {{"アカウント3", "ログインが拒否されました（535 5.7.3）"}};
    f.notifier.Tell(Down());
    f.notifier.Tell(Down());
    const std::string undelivered =
        "log 2024年1月5日 9:3:7 [未達] アカウント3 ログインが拒否されました（535 5.7.3）";
    ASSERT_EQ(f.trace.size(), 9u);
    // The failure is told before the box waits for its reader, so no reader holds it up.
    EXPECT_EQ(f.trace[0], "mail web01");
    EXPECT_EQ(f.trace[1], undelivered);
    EXPECT_EQ(f.trace[2].rfind(
                  "balloon 通知が届きませんでした: アカウント3：ログインが拒否されました", 0),
              0u)
        << f.trace[2];
    EXPECT_EQ(f.trace[3], "message " + kDownBox);
    EXPECT_EQ(f.trace[4], kDownLog);
    EXPECT_THAT(std::vector<std::string>(f.trace.begin() + 5, f.trace.end()),
                ElementsAre("mail web01", undelivered, "message " + kDownBox, kDownLog));
    // No box for it, ever.
    for (const CNotice& told : f.box->Notices()) EXPECT_NE(told.kind, NoticeKind::kDeliveryFailed);
}

TEST(Notifier, ADeliveryFailureThatCannotBeDeliveredRaisesNoOther) {
    CNotifierFixture f;
    f.mail->failWith = {{"アカウント1", "x"}};
    f.log->failWith = {{"ログ", "y"}};
    f.tray->failWith = {{"トレイ", "z"}};
    f.notifier.Tell(Down(NoticeOccasion::kPass, false));
    // The mail's failure is told once; the log's and tray's failures to tell it end there.
    size_t undelivered = 0;
    for (const CNotice& told : f.tray->Notices())
        if (told.kind == NoticeKind::kDeliveryFailed) ++undelivered;
    EXPECT_EQ(undelivered, 1u);
    EXPECT_EQ(f.log->Notices().size(), 0u);  // the switch is off: no line for either
}

// A channel beyond the program's that could not deliver, at once or later from a thread of its
// own: the failure goes to every other channel that hears it, not back to the one that failed.
TEST(Notifier, AFailureIsToldToEveryChannelButTheOneThatFailed) {
    struct CLateChannel final : INoticeChannel {
        LateFailureReport report;
        void Tell(const CNotice&, std::vector<CDeliveryFailure>&) override {}
        void SetLateFailureReport(LateFailureReport given) override { report = std::move(given); }
    };
    CNotifierFixture f;
    auto chat = f.Add(kOtherChannel);
    auto other = f.Add(kOtherChannel);
    auto late = std::make_shared<CLateChannel>();
    f.notifier.Add(kOtherChannel, late);
    ASSERT_TRUE(late->report);
    chat->failWith = {{"通知先1（Slack）", "HTTP 404"}};
    f.notifier.Tell(Down());
    const auto failures = [](const std::shared_ptr<CRecordingChannel>& channel) {
        std::vector<std::string> who;
        for (const CNotice& told : channel->Notices())
            if (told.kind == NoticeKind::kDeliveryFailed) who.push_back(told.who);
        return who;
    };
    EXPECT_THAT(failures(chat), IsEmpty());
    EXPECT_THAT(failures(other), ElementsAre("通知先1（Slack）"));
    EXPECT_THAT(failures(f.log), ElementsAre("通知先1（Slack）"));
    // Later, from the late channel's own thread: told the same way, not to itself.
    chat->failWith.clear();
    std::thread([&] { late->report(Down(), {{"通知先3（Discord）", "HTTP 500"}}); }).join();
    EXPECT_THAT(failures(chat), ElementsAre("通知先3（Discord）"));
    EXPECT_THAT(failures(other), ElementsAre("通知先1（Slack）", "通知先3（Discord）"));
    EXPECT_THAT(failures(f.log), ElementsAre("通知先1（Slack）", "通知先3（Discord）"));
}

TEST(Notifier, TheDailyChecksLinesAreLoggedBeforeItsBoxWaits) {
    CNotifierFixture f;
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    accounts.lines = {"アカウント1: 535"};
    accounts.logSwitch = true;
    f.notifier.Tell(accounts);
    ASSERT_EQ(f.trace.size(), 2u);
    EXPECT_EQ(f.trace[0].rfind("log ", 0), 0u);
    EXPECT_EQ(f.trace[1].rfind("message 毎日のアカウント確認で", 0), 0u);
}

TEST(Notifier, TheGapIsMailedAndAlwaysLoggedAndAnAnswerOnlyLogged) {
    CNotifierFixture f;
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    gap.detail = "Tovrelの監視が止まっていました。";
    f.notifier.Tell(gap);
    CNotice answered = Down();
    answered.kind = NoticeKind::kAnswered;
    f.notifier.Tell(answered);
    EXPECT_THAT(f.trace,
                ElementsAre("gap mail " + gap.detail, "log 2024年1月5日 9:3:7 " + gap.detail,
                            "log 2024年1月5日 9:3:7 [成功] HTTP　|　80ポート　|　web01"));
}

TEST(Notifier, AChannelBeyondTheProgramsHearsEveryNoticeButAnAnswer) {
    CNotifierFixture f;
    EXPECT_FALSE(f.notifier.HasOtherChannels());
    auto chat = f.Add(kOtherChannel);
    EXPECT_TRUE(f.notifier.HasOtherChannels());
    CNotice answered = Down();
    answered.kind = NoticeKind::kAnswered;
    f.notifier.Tell(answered);
    f.notifier.Tell(Down());
    ASSERT_EQ(chat->Notices().size(), 1u);
    EXPECT_EQ(chat->Notices()[0].kind, NoticeKind::kDown);
}

// With the option "TrayNotice" every notice but an answer is also a balloon, each delivery
// failure too; PING targets are then told here, since Kestping.exe has no tray. Off, the tray
// hears only what it always has.
TEST(Notifier, WithTrayNoticesTheTrayHearsEveryNoticeButAnAnswer) {
    CNotice back = Down();
    back.kind = NoticeKind::kBackUp;
    CNotice certificate = Down();
    certificate.kind = NoticeKind::kCertificateEnding;
    CNotice gap;
    gap.kind = NoticeKind::kWatchGap;
    CNotice accounts;
    accounts.kind = NoticeKind::kAccountCheckFailed;
    CNotice http;
    http.kind = NoticeKind::kUnexamined;
    CNotice undelivered = Down();
    undelivered.kind = NoticeKind::kDeliveryFailed;
    CNotice answered = Down();
    answered.kind = NoticeKind::kAnswered;
    const std::vector<CNotice> notices = {Down(NoticeOccasion::kManualCheck),
                                          Down(NoticeOccasion::kUnattendedPass),
                                          back,
                                          certificate,
                                          gap,
                                          accounts,
                                          http,
                                          undelivered,
                                          undelivered,
                                          answered};
    for (const bool on : {false, true}) {
        CNotifierFixture f;
        f.notifier.SetTrayNotices([on] { return on; });
        EXPECT_EQ(f.notifier.TellsPingHere(), on);
        for (const CNotice& notice : notices) f.notifier.Tell(notice);
        std::vector<NoticeKind> heard;
        for (const CNotice& told : f.tray->Notices()) heard.push_back(told.kind);
        if (on) {
            EXPECT_THAT(heard,
                        ElementsAre(NoticeKind::kDown, NoticeKind::kDown, NoticeKind::kBackUp,
                                    NoticeKind::kCertificateEnding, NoticeKind::kWatchGap,
                                    NoticeKind::kAccountCheckFailed, NoticeKind::kUnexamined,
                                    NoticeKind::kDeliveryFailed, NoticeKind::kDeliveryFailed));
        } else {
            EXPECT_THAT(heard, ElementsAre(NoticeKind::kDeliveryFailed));
        }
        // The other channels hear what they always have.
        EXPECT_EQ(f.mail->Notices().size(), 5u);
    }
}

// The day's log that cannot be written ends the pass that wrote it, as it always has; what
// could not be delivered before it was still told.
TEST(Notifier, WhatAChannelThrowsPassesToTheCaller) {
    CNotifier notifier;
    auto failing = std::make_shared<CRecordingChannel>(kMailChannel);
    failing->failWith = {{"アカウント1", "x"}};
    auto tray = std::make_shared<CRecordingChannel>(kTrayChannel);
    auto throwing = std::make_shared<CRecordingChannel>(
        kLogChannel, nullptr, [](const CNotice&) -> std::vector<std::string> {
            throw std::runtime_error("log file held");
        });
    notifier.Add(kMailChannel, failing);
    notifier.Add(kTrayChannel, tray);
    notifier.Add(kLogChannel, throwing);
    EXPECT_THROW(notifier.Tell(Down()), std::runtime_error);
    EXPECT_EQ(tray->Notices().size(), 1u);
}

TEST(Notifier, SafeFromManyThreadsAtOnce) {
    CNotifierFixture f;
    f.mail->failWith = {{"アカウント2", "x"}};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j) f.notifier.Tell(Down(NoticeOccasion::kUnattendedPass));
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(f.mail->Notices().size(), 400u);
    EXPECT_EQ(f.tray->Notices().size(), 1u);  // one balloon a run
}

// With StatusAlerts, the unattended pass's down and back-up targets bring up the status window
// instead of a box each; every other notice, occasion and channel is as before.
TEST(Notifier, TheStatusWindowStandsInForTheUnattendedBoxesWhileItsSwitchIsOn) {
    struct Case {
        NoticeOccasion occasion;
        NoticeKind kind;
        bool switchOn;
        bool windowThere;
        bool box, window;
    };
    const NoticeOccasion unattended = NoticeOccasion::kUnattendedPass;
    const Case cases[] = {
        {unattended, NoticeKind::kDown, true, true, false, true},
        {unattended, NoticeKind::kBackUp, true, true, false, true},
        {unattended, NoticeKind::kDown, false, true, true, false},
        {unattended, NoticeKind::kDown, true, false, true, false},
        {unattended, NoticeKind::kCertificateEnding, true, true, true, false},
        {NoticeOccasion::kPass, NoticeKind::kDown, true, true, true, false},
        {NoticeOccasion::kManualCheck, NoticeKind::kDown, true, true, true, false},
    };
    for (const Case& c : cases) {
        CNotifierFixture f;
        f.notifier.SetStatusAlertsSwitch([&c] { return c.switchOn; });
        std::shared_ptr<CRecordingChannel> window;
        if (c.windowThere) window = f.Add(kStatusWindowChannel);
        CNotice notice = Down(c.occasion);
        notice.kind = c.kind;
        notice.detail = "2027/02/01";
        f.notifier.Tell(notice);
        const std::string what = std::to_string(static_cast<int>(c.kind)) + " occasion " +
                                 std::to_string(static_cast<int>(c.occasion)) +
                                 (c.switchOn ? " on" : " off") + (c.windowThere ? " window" : "");
        EXPECT_EQ(f.box->Notices().size(), c.box ? 1u : 0u) << what;
        if (window) {
            EXPECT_EQ(window->Notices().size(), c.window ? 1u : 0u) << what;
        }
        EXPECT_EQ(f.mail->Notices().size(), 1u) << what;  // the mail is never held back
        EXPECT_FALSE(f.notifier.HasOtherChannels()) << what;
    }
}

TEST(Notifier, TheStatusWindowHearsItsNoticesInTheProgramsOrder) {
    CNotifierFixture f;
    f.notifier.SetStatusAlertsSwitch([] { return true; });
    f.Add(kStatusWindowChannel);
    f.notifier.Tell(Down(NoticeOccasion::kUnattendedPass));
    EXPECT_THAT(f.trace, ElementsAre("mail web01", kDownLog,
                                     "status window down HTTP　|　80ポート　|　web01"));
}

}  // namespace
