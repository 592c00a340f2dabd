// What the worker and the manual check hand the notifier beyond today's mail, box and log: the
// cause of each failure, PING targets told here (Kestping's mode 3) once a channel hears what
// Kestping cannot tell, and a list that could not be read at all.
#include "monitor/ManualCheck.h"
#include "monitor/MonitorWorker.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const std::string kPing = "PING　|　192.0.2.5";
const std::string kPingDown =
    "PING　|　192.0.2.5のアドレスのサーバーは、落ちている可能性があります。";

void Unattended(CFakeMonitorHost& host) {
    host.profile.WriteProfileInt("Options", "Unattended", 1);
    host.profile.WriteProfileInt("Options", "RecoveryNotice", 1);
}

TEST(ToldThroughTheNotifier, TheCauseOfEachFailureTravelsWithItsNotice) {
    CFakeMonitorHost host;
    host.list = {"HTTP　|　80ポート　|　refused", "TCP　|　22ポート　|　silent",
                 "HTTPS　|　443ポート　|　untrusted"};
    host.causes = {{"refused", FailureCause::kRefused},
                   {"untrusted", FailureCause::kCertificateUntrusted}};
    RunMonitorPass(host);
    const std::vector<CNotice> mailed = host.mail->Notices();
    ASSERT_EQ(mailed.size(), 3u);
    EXPECT_EQ(mailed[0].cause, FailureCause::kRefused);
    EXPECT_EQ(mailed[1].cause, FailureCause::kTimedOut);
    EXPECT_EQ(mailed[2].cause, FailureCause::kCertificateUntrusted);
    // Today's words do not show it.
    EXPECT_EQ(host.Events({"mail"}),
              (std::vector<std::string>{"mail refused", "mail silent", "mail untrusted"}));
}

// Without a channel beyond the program's own, Kestping tells its PING target itself (mode 0).
// With one, it only pings (mode 3), and the worker tells the outcome like any other target's.
TEST(ToldThroughTheNotifier, APingTargetIsToldHereOnceAChannelHearsWhatKestpingCannotTell) {
    CFakeMonitorHost plain;
    plain.list = {kPing};
    plain.logSwitch = 1;
    plain.pingRun = PingRun::kNotAnswered;
    RunMonitorPass(plain);
    EXPECT_THAT(plain.Events({"ping", "mail", "message", "log"}),
                ElementsAre("ping 0 PING 192.0.2.5 1"));

    CFakeMonitorHost host;
    host.list = {kPing};
    host.logSwitch = 1;
    host.pingRun = PingRun::kNotAnswered;
    const auto chat = host.AddOtherChannel();
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"ping", "mail", "message", "log", "notice"}),
                ElementsAre("ping 3 PING 192.0.2.5 0", "mail 192.0.2.5", "message " + kPingDown,
                            "log 2024年1月5日 9:3:7 [失敗] " + kPing, "notice 0 " + kPing));
    ASSERT_EQ(chat->Notices().size(), 1u);
    EXPECT_EQ(chat->Notices()[0].cause, FailureCause::kNoEchoReply);

    host.trace.clear();
    host.pingRun = PingRun::kAnswered;
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"ping", "mail", "message", "log"}),
                ElementsAre("ping 3 PING 192.0.2.5 0", "log 2024年1月5日 9:3:7 [成功] " + kPing));
}

TEST(ToldThroughTheNotifier, UnattendedAPingTargetToldHereIsMailedShownLoggedAndToldBackUp) {
    CFakeMonitorHost host;
    Unattended(host);
    host.list = {kPing};
    host.logSwitch = 1;
    host.pingRun = PingRun::kNotAnswered;
    host.AddOtherChannel();
    RunUnattendedPass(host);
    EXPECT_THAT(
        host.Events({"ping", "mail", "box", "log", "back-up"}),
        ElementsAre("ping 3 PING 192.0.2.5 0", "mail 192.0.2.5", "box [" + kPing + "] " + kPingDown,
                    "log 2024年1月5日 9:3:7 [失敗] " + kPing));
    host.trace.clear();
    host.pingRun = PingRun::kAnswered;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"ping", "mail", "back-up", "log"}),
                ElementsAre("ping 3 PING 192.0.2.5 0", "back-up mail 192.0.2.5",
                            "log 2024年1月5日 9:3:7 [復旧] " + kPing,
                            "log 2024年1月5日 9:3:7 [成功] " + kPing));
}

TEST(ToldThroughTheNotifier, TheManualCheckTellsAPingTargetHereToo) {
    CFakeMonitorHost host;
    host.list = {kPing};
    host.pingRun = PingRun::kNotAnswered;
    host.AddOtherChannel();
    RunManualCheck(host);
    EXPECT_THAT(
        host.Events({"ping", "mail", "message"}),
        ElementsAre("ping 3 PING 192.0.2.5 0", "mail 192.0.2.5",
                    "message 192.0.2.5のアドレスのサーバーは、落ちている可能性があります。"));
    host.trace.clear();
    host.pingRun = PingRun::kNotStarted;
    RunManualCheck(host);
    EXPECT_THAT(host.Events({"ping", "unexamined", "message"}),
                ElementsAre("ping 3 PING 192.0.2.5 0", "unexamined ping"));
}

// An editor held the list past its wait: that pass watched nothing, and the user hears of it
// once a run, in the log and the tray, with no box to wait for.
TEST(ToldThroughTheNotifier, AListThatCouldNotBeReadAtAllIsToldOncePerRun) {
    for (const bool unattended : {false, true}) {
        CFakeMonitorHost host;
        if (unattended) Unattended(host);
        host.logSwitch = 1;
        host.unreadable = true;
        for (int pass = 0; pass < 3; ++pass) {
            if (unattended)
                RunUnattendedPass(host);
            else
                RunMonitorPass(host);
        }
        const std::vector<std::string> told = host.Events({"log", "balloon", "message", "box"});
        ASSERT_EQ(told.size(), 2u) << (unattended ? "unattended" : "default");
        EXPECT_NE(told[0].find("[確認不可] 監視リスト（URL.TXT）を読めなかった"),
                  std::string::npos);
        EXPECT_EQ(told[1].rfind("balloon 監視リストを読めません: ", 0), 0u);
    }
}

// Nothing may hold the unattended pass: not even the box that says a kind cannot be examined.
TEST(ToldThroughTheNotifier, UnattendedTheBoxOfWhatCannotBeExaminedDoesNotWait) {
    CFakeMonitorHost host;
    Unattended(host);
    host.list = {"HTTP　|　80ポート　|　web01"};
    host.cannotProbe = {"web01"};
    RunUnattendedPass(host);
    const std::vector<CNotice> boxes = host.box->Notices();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].occasion, NoticeOccasion::kUnattendedPass);
}

}  // namespace
