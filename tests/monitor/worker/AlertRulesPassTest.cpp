// The alert rules through the worker's passes (both modes) against the recording host: what
// the log hears at once, what the rest hears at the pass's end, the state kept between passes,
// and PING targets told here while a rule is on.
#include "tests/monitor/worker/FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const std::string kWeb = "HTTP　|　80ポート　|　web01";
const std::string kChild1 = "HTTP　|　80ポート　|　app01";
const std::string kChild2 = "HTTP　|　80ポート　|　app02";
const std::string kPing = "PING　|　192.0.2.5";
const std::string kFailed = "log 2024年1月5日 9:3:7 [失敗] ";

size_t Count(const std::vector<std::string>& events, const std::string& event) {
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

TEST(AlertRulesPass, ATargetDownForFivePassesIsMailedOnceAndLoggedEveryPass) {
    for (const bool unattended : {false, true}) {
        CFakeMonitorHost host;
        host.list = {kWeb};
        host.logSwitch = 1;
        host.profile.WriteProfileInt("Options", "NotifyOnChange", 1);
        host.profile.WriteProfileInt("Options", "RecoveryNotice", 1);
        if (unattended) host.profile.WriteProfileInt("Options", "Unattended", 1);
        for (int pass = 0; pass < 5; ++pass)
            unattended ? RunUnattendedPass(host) : RunMonitorPass(host);
        const std::vector<std::string> told = host.Events({"mail", "log", "message", "box"});
        EXPECT_EQ(Count(told, "mail web01"), 1u) << unattended;
        EXPECT_EQ(Count(told, kFailed + kWeb), 5u) << unattended;
        // The state went to the host after every pass, and back in before the next.
        EXPECT_EQ(host.Events({"load alerts"}).size(), 5u);
        ASSERT_EQ(host.alertsKept.count(kWeb), 1u);
        EXPECT_TRUE(host.alertsKept.at(kWeb).told);
        // Back up: told once, in the default mode too.
        host.trace.clear();
        host.answers[kWeb.substr(kWeb.rfind("　") + 2)] = {1};
        host.answers["web01"] = {1, 1, 1, 1, 1, 1};
        unattended ? RunUnattendedPass(host) : RunMonitorPass(host);
        EXPECT_EQ(host.Events({"back-up mail"}), std::vector<std::string>{"back-up mail web01"})
            << unattended;
    }
}

TEST(AlertRulesPass, TheLogHearsAsTheTargetsGoAndTheMailAtThePassEnd) {
    CFakeMonitorHost host;
    host.list = {kWeb, kChild1};
    host.logSwitch = 1;
    host.profile.WriteProfileInt("Options", "SummaryAbove", 2);
    RunMonitorPass(host);
    // Both lines before any mail; no summary for two, each told on its own.
    EXPECT_THAT(host.Events({"mail", "log"}),
                ElementsAre(kFailed + kWeb, kFailed + kChild1, "mail web01", "mail app01"));
    // Nothing is kept between passes for a summary alone.
    EXPECT_TRUE(host.Events({"load alerts", "store alerts"}).empty());
}

TEST(AlertRulesPass, AParentDownSpeaksForItsChildrenInOneNotice) {
    CFakeMonitorHost host;
    host.list = {kWeb, kChild1, kChild2};
    host.parentLines = {kChild1 + "\t" + kWeb, kChild2 + "\t" + kWeb};
    host.logSwitch = 1;
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"mail"}), ElementsAre("mail web01"));
    const std::vector<std::string> boxes = host.Events({"message"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ほか 2 件も応答しません"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(kChild2), std::string::npos) << boxes[0];
    const std::vector<CNotice> mails = host.mail->Notices();
    ASSERT_EQ(mails.size(), 1u);
    CNoticeMail mail;
    ASSERT_TRUE(NoticeMail(mails[0], mail));
    EXPECT_THAT(mail.moreLines, ElementsAre("ほか 2 件も応答しません：", kChild1, kChild2));
    // Every target keeps its line in the day's log.
    EXPECT_EQ(host.Events({kFailed.c_str()}).size(), 3u);
}

TEST(AlertRulesPass, WhileARuleIsOnPingTargetsAreToldHere) {
    for (const char* key : {"NotifyOnChange", "SummaryAbove", "FlapHold"}) {
        CFakeMonitorHost host;
        host.list = {kPing};
        host.pingRun = PingRun::kNotAnswered;
        host.profile.WriteProfileInt("Options", key, std::string(key) == "SummaryAbove" ? 3 : 1);
        RunMonitorPass(host);
        EXPECT_EQ(host.Events({"ping"}), std::vector<std::string>{"ping 3 PING 192.0.2.5 0"})
            << key;
        EXPECT_EQ(host.Events({"mail"}), std::vector<std::string>{"mail 192.0.2.5"}) << key;
    }
    CFakeMonitorHost host;
    host.list = {kPing};
    host.profile.WriteProfileString("Options", "Maintenance", "毎日 00:00-24:00");
    RunMonitorPass(host);
    EXPECT_EQ(host.Events({"ping"}), std::vector<std::string>{"ping 3 PING 192.0.2.5 0"});
    // A text that cannot be read is no window, and no rule.
    CFakeMonitorHost bad;
    bad.list = {kPing};
    bad.profile.WriteProfileString("Options", "Maintenance", "火 25:00-26:00");
    RunMonitorPass(bad);
    EXPECT_EQ(bad.Events({"ping"}), std::vector<std::string>{"ping 0 PING 192.0.2.5 0"});
}

}  // namespace
