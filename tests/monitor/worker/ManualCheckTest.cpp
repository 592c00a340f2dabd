#include "monitor/ManualCheck.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

TEST(ManualCheckTest, AnsweringThenFailingTargetGiveTwoMessagesInFileOrder) {
    CFakeMonitorHost host;
    host.list = {"HTTP　|　80ポート　|　web01", "HTTP　|　8080ポート　|　web02"};
    host.answers["web01"] = {1};
    RunManualCheck(host);
    EXPECT_THAT(
        host.trace,
        ElementsAre(
            "switch", "list", "probe HTTP 80 web01",
            "message HTTP　|　80ポート　|　web01のサーバーへの接続は、成功しました。",
            "probe HTTP 8080 web02", "mail web02",
            "message (8080ポート)web02のアドレスのサーバーは、落ちている可能性があります。"));
}

// The mail tells the target's line as listed, and the time read right after its probe.
TEST(ManualCheckTest, TheMailTellsTheTargetLineAndWhenTheTargetWasFoundDown) {
    CFakeMonitorHost host;
    host.list = {"HTTP　|　80ポート　|　web01", "HTTPS　|　8443ポート　|　web02/status"};
    host.answers["web01"] = {1};
    RunManualCheck(host);
    ASSERT_EQ(host.MailContexts().size(), 1u);
    EXPECT_EQ(host.MailContexts()[0].targetLine, "HTTPS　|　8443ポート　|　web02/status");
    EXPECT_EQ(FailureTimeText(host.MailContexts()[0].failedAt), "2024/01/05 09:00:05");
    EXPECT_EQ(host.trace[4], "probe HTTPS 8443 web02/status");
}

// The switch is read (a notice that could not be delivered is logged with it), but the check
// writes no line of its own.
TEST(ManualCheckTest, OneFailedAttemptIsEnoughAndNothingIsLogged) {
    CFakeMonitorHost host;
    host.list = {"HTTPS　|　443ポート　|　web02/status"};
    host.logSwitch = 1;
    host.answers["web02/status"] = {0, 1};  // would answer at a second attempt
    RunManualCheck(host);
    EXPECT_THAT(host.Events({"probe", "pause", "switch", "log"}),
                ElementsAre("switch", "probe HTTPS 443 web02/status"));
    EXPECT_THAT(
        host.Events({"message"}),
        ElementsAre(
            "message (443ポート)web02/statusのアドレスのサーバーは、落ちている可能性があります。"));
}

TEST(ManualCheckTest, OnlyPingTargetsStartKestpingOncePerTargetAndShowNothing) {
    CFakeMonitorHost host;
    host.list = {"PING　|　192.0.2.5", "PING　|　192.0.2.6"};
    host.logSwitch = 1;  // the manual mode always hands on 0
    RunManualCheck(host);
    EXPECT_THAT(host.trace, ElementsAre("switch", "list", "ping 1 PING 192.0.2.5 0",
                                        "ping 1 PING 192.0.2.6 0"));
}

TEST(ManualCheckTest, EmptyListShowsNothing) {
    CFakeMonitorHost host;
    RunManualCheck(host);
    EXPECT_THAT(host.trace, ElementsAre("switch", "list"));
}

TEST(ManualCheckTest, ErrorEndsTheCheckAndLaterTargetsAreNotExamined) {
    CFakeMonitorHost host;
    host.list = {"HTTP　|　80ポート　|　web01", "HTTP　|　80ポート　|　broken",
                 "PING　|　192.0.2.5", "junk", "HTTP　|　80ポート　|　web03"};
    host.answers["web01"] = {1};
    host.probeThrowsFor = "broken";
    RunManualCheck(host);
    EXPECT_THAT(host.Events({"probe", "ping", "mail"}),
                ElementsAre("probe HTTP 80 web01", "probe HTTP 80 broken"));
    EXPECT_EQ(host.Events({"message"}).size(), 1u);
    // The user who pressed the button hears why the rest went unchecked.
    EXPECT_THAT(host.Events({"balloon"}),
                ElementsAre("balloon 監視が途中で止まりました: 監視が途中でエラーのため止まり、"
                            "残りの項目を確認していません：チェック（no HTTP session）\n"
                            "次の回はまた最初から確認します。"));
}

// Neither outcome text would be true: the host is told instead, and the check goes on.
TEST(ManualCheckTest, TargetsThatCannotBeExaminedAreToldInsteadOfAnOutcome) {
    CFakeMonitorHost host;
    host.list = {"HTTP　|　80ポート　|　web01", "PING　|　192.0.2.5",
                 "HTTP　|　80ポート　|　web03"};
    host.cannotProbe = {"web01"};
    host.pingRun = PingRun::kNotStarted;
    host.answers["web03"] = {1};
    RunManualCheck(host);
    EXPECT_THAT(
        host.trace,
        ElementsAre("switch", "list", "probe HTTP 80 web01", "unexamined http",
                    "ping 1 PING 192.0.2.5 0", "unexamined ping", "probe HTTP 80 web03",
                    "message HTTP　|　80ポート　|　web03のサーバーへの接続は、成功しました。"));
}

}  // namespace
