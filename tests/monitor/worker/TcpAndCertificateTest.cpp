// The worker and the manual check with TCP targets, and the worker's certificate warning,
// against the recording host.
#include "monitor/CertificateWarning.h"
#include "monitor/ManualCheck.h"
#include "monitor/MonitorWorker.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs monitor passes and manual checks against a recording host and compares the trace they
// leave, so the order of probes, pauses, mails, boxes and log lines is checked without a network
// or a real clock. A test first sets the host's list, switches and scripted answers, then runs,
// then compares either the whole trace or the entries Events picks by their opening words. The
// certificate tests share a fixture with two HTTPS targets, one whose certificate ends soon and
// one whose end is far off.
const std::string kDb = "TCP　|　5432ポート　|　db01";
const std::string kSoon = "HTTPS　|　443ポート　|　soon.test";
const std::string kLater = "HTTPS　|　443ポート　|　later.test/status";
const std::string kPlain = "HTTP　|　80ポート　|　soon.test";
// Date and time carry no leading zeros: 09:03:07 on January 5 is written 9:3:7. Being a char
// array, the stamp has to become a std::string before another literal can be added to it.
const char kLogStamp[] = "log 2024年1月5日 9:3:7 ";

// ---- TCP targets --------------------------------------------------------------------------

TEST(TcpWorkerTest, AConnectionAtTheThirdAttemptCountsAsAnswered) {
    CFakeMonitorHost host;
    host.list = {kDb};
    host.logSwitch = 1;
    // One entry per attempt, 0 for a failure and 1 for an answer. The two zeros cost two probes
    // with a pause of 1000 after each, and the 1 ends the attempts with no further pause.
    host.answers["db01"] = {0, 0, 1};
    RunMonitorPass(host);
    // The whole trace is compared, so a mail or a box for the two failed attempts would fail the
    // test.
    EXPECT_THAT(host.trace, ElementsAre("switch", "list", "probe TCP 5432 db01", "pause 1000",
                                        "probe TCP 5432 db01", "pause 1000", "probe TCP 5432 db01",
                                        std::string(kLogStamp) + "[成功] " + kDb));
}

TEST(TcpWorkerTest, APortThatNeverAcceptsIsTriedFiveTimesThenMailedShownAndLogged) {
    CFakeMonitorHost host;
    host.list = {kDb};
    host.logSwitch = 1;
    // db01 has no entry in answers, which counts as no answer at every attempt.
    RunMonitorPass(host);
    std::vector<std::string> expected = {"switch", "list"};
    // The pause follows the fifth failed attempt too, so five probes make five pauses, not four.
    for (int i = 0; i < 5; ++i) {
        expected.push_back("probe TCP 5432 db01");
        expected.push_back("pause 1000");
    }
    expected.push_back("mail db01");
    expected.push_back(
        "message TCP　|　5432ポート　|　db01のアドレスのサーバーは、落ちている可能性があります。");
    expected.push_back(std::string(kLogStamp) + "[失敗] " + kDb);
    EXPECT_EQ(host.trace, expected);
}

TEST(TcpWorkerTest, TcpLinesTakeTheirPlaceAmongTheOthers) {
    CFakeMonitorHost host;
    // Four lines give three checks: the UDP line leaves no event, and the others keep their list
    // order.
    host.list = {"HTTP　|　80ポート　|　web01", kDb, "PING　|　192.0.2.5",
                 "UDP　|　53ポート　|　dns01"};
    host.answers["web01"] = {1};
    host.answers["db01"] = {1};
    RunMonitorPass(host);
    EXPECT_THAT(
        host.Events({"probe", "ping", "mail"}),
        ElementsAre("probe HTTP 80 web01", "probe TCP 5432 db01", "ping 0 PING 192.0.2.5 0"));
}

// No connection can be tried at all: told once per run, not mailed or logged, and the HTTP
// targets are not blamed for it.
TEST(TcpWorkerTest, NoConnectionToTryIsToldAndThePassGoesOn) {
    CFakeMonitorHost host;
    host.list = {kDb, "HTTP　|　80ポート　|　web01"};
    // Such a target is tried once, with no pause and no retry before the next one.
    host.cannotProbe = {"db01"};
    host.answers["web01"] = {1};
    host.logSwitch = 1;
    RunMonitorPass(host);
    EXPECT_THAT(host.trace,
                ElementsAre("switch", "list", "probe TCP 5432 db01", "unexamined tcp",
                            "probe HTTP 80 web01",
                            std::string(kLogStamp) + "[成功] HTTP　|　80ポート　|　web01"));
    // The same host serves the manual check and a second pass, so three runs over db01 leave a
    // single entry.
    RunManualCheck(host);
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"unexamined"}), ElementsAre("unexamined tcp"));
}

TEST(TcpManualCheckTest, ReportedLikeAnHttpTarget) {
    CFakeMonitorHost host;
    host.list = {kDb, "TCP　|　22ポート　|　::1"};
    host.answers["db01"] = {1};
    host.logSwitch = 1;
    // Here a target gets one attempt and no pause, unlike in the pass. The log switch is on, yet
    // no log line is expected, while the unanswered ::1 is still mailed.
    RunManualCheck(host);
    EXPECT_THAT(
        host.trace,
        ElementsAre("switch", "list", "probe TCP 5432 db01",
                    "message TCP　|　5432ポート　|　db01のサーバーへの接続は、成功しました。",
                    "probe TCP 22 ::1", "mail ::1",
                    "message (22ポート)::1のアドレスのサーバーは、落ちている可能性があります。"));
}

// ---- the certificate warning ----------------------------------------------------------------

class CertificateWarningPassTest : public ::testing::Test {
protected:
    // With a window of 30 days, an end 3 days ahead (2024/01/08) lies inside it and one 300 days
    // ahead (2024/10/31) outside. The keys of certificateEnds are target addresses, so the path in
    // later.test/status is part of the key.
    void SetUp() override {
        host.profile.WriteProfileInt("Options", "CertWarnDays", 30);
        host.list = {kSoon, kLater};
        host.logSwitch = 1;
        // 2024-01-05 00:03:07 UTC is 09:03:07 in Japan; the ends are local dates too.
        host.certificateEnds["soon.test"] = host.now + 3 * kSecondsPerDay;
        host.certificateEnds["later.test/status"] = host.now + 300 * kSecondsPerDay;
    }
    // Every HTTPS target answers in this many passes.
    void Answering(int passes) {
        // The parentheses matter: for 4 passes they give four entries of 1, while braces would
        // give the two entries 4 and 1.
        host.answers["soon.test"] = std::vector<int>(passes, 1);
        host.answers["later.test/status"] = std::vector<int>(passes, 1);
    }
    CFakeMonitorHost host;
};

TEST_F(CertificateWarningPassTest, OnlyTheNearEndIsWarnedOfMailFirstThenBoxThenLog) {
    Answering(1);
    RunMonitorPass(host);
    // The warning for soon.test is finished, from claim to log line, before later.test/status is
    // probed. It starts only after the successful check has been logged.
    EXPECT_THAT(host.Events({"probe", "claim", "cert mail", "mail", "message", "log"}),
                ElementsAre("probe HTTPS 443 soon.test", std::string(kLogStamp) + "[成功] " + kSoon,
                            "claim 2024/01/05 " + kSoon, "cert mail soon.test 2024/01/08",
                            "message HTTPS　|　443ポート　|　soon.testの証明書は、2024/01/08 "
                            "に期限が切れます。",
                            std::string(kLogStamp) + "[期限] " + kSoon + " 2024/01/08",
                            "probe HTTPS 443 later.test/status",
                            std::string(kLogStamp) + "[成功] " + kLater));
}

TEST_F(CertificateWarningPassTest, OnceADayAndAgainTheNextDay) {
    Answering(4);
    RunMonitorPass(host);
    RunMonitorPass(host);        // the same day: claimed already
    host.now += kSecondsPerDay;  // the clock moved on a day
    RunMonitorPass(host);
    RunMonitorPass(host);
    // All four passes ask for a claim, but one marked (warned) is followed by no mail. The end
    // stays fixed while the clock moves, so the second day's mail names the same date.
    EXPECT_THAT(
        host.Events({"claim", "cert mail"}),
        ElementsAre("claim 2024/01/05 " + kSoon, "cert mail soon.test 2024/01/08",
                    "claim 2024/01/05 " + kSoon + " (warned)", "claim 2024/01/06 " + kSoon,
                    "cert mail soon.test 2024/01/08", "claim 2024/01/06 " + kSoon + " (warned)"));
    EXPECT_EQ(host.Events({"message"}).size(), 2u);
}

// The day of the rule and the date in the texts are local: 2024-01-05 20:00 UTC is already the
// 6th in Japan.
TEST_F(CertificateWarningPassTest, DaysAndDatesAreTheLocalOnes) {
    Answering(1);
    host.now = UtcSecondsOf(LocalTime{2024, 1, 5, 20, 0, 0});
    // Nine hours ahead, 20:00 on the 5th is 05:00 on the 6th, and 16:00 on the 8th is 01:00 on the
    // 9th. Counted in UTC, the texts would read 2024/01/05 and 2024/01/08.
    host.certificateEnds["soon.test"] = UtcSecondsOf(LocalTime{2024, 1, 8, 16, 0, 0});
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"claim", "cert mail"}),
                ElementsAre("claim 2024/01/06 " + kSoon, "cert mail soon.test 2024/01/09"));
}

TEST_F(CertificateWarningPassTest, NoWarningWhenOffFailingOrNotHttps) {
    // Each case breaks one condition for a warning. kPlain has the same address as kSoon, so an
    // end is known for it and only the kind differs; 299 days is one short of the 300 left to
    // kLater.
    struct Case {
        const char* what;
        uint32_t days;
        std::vector<std::string> list;
        bool answers;
    } cases[] = {
        {"off", 0, {kSoon}, true},
        {"not answered", 30, {kSoon}, false},
        {"plain HTTP", 30, {kPlain}, true},
        {"too far", 299, {kLater}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for every case keeps the trace and claims of one out of the next.
        CFakeMonitorHost quiet;
        quiet.profile.WriteProfileInt("Options", "CertWarnDays", c.days);
        quiet.list = c.list;
        quiet.logSwitch = 1;
        quiet.certificateEnds = host.certificateEnds;
        // Taking the address from the parser gives the key in the form the pass uses, path
        // included.
        if (c.answers) quiet.answers[ParseMonitorTargets(c.list)[0].address] = {1};
        RunMonitorPass(quiet);
        // The check's own log lines are expected here, so only those marked 期限 are looked for.
        EXPECT_THAT(quiet.Events({"claim", "cert mail", "log 2024年1月5日 9:3:7 [期限]"}),
                    IsEmpty());
    }
}

TEST_F(CertificateWarningPassTest, TheDaysAreReadAnewEveryPass) {
    Answering(2);
    host.profile.WriteProfileInt("Options", "CertWarnDays", 0);
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"claim"}), IsEmpty());
    // kLater ends exactly 300 days on, so the limit itself still counts as near. The first pass
    // claimed nothing, which leaves kSoon free to be claimed on the same day.
    host.profile.WriteProfileInt("Options", "CertWarnDays", 300);
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"claim"}),
                ElementsAre("claim 2024/01/05 " + kSoon, "claim 2024/01/05 " + kLater));
}

TEST_F(CertificateWarningPassTest, WithTheLogSwitchOffThereIsNoLogLine) {
    Answering(1);
    host.logSwitch = 0;
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"log"}), IsEmpty());
    EXPECT_THAT(host.Events({"cert mail"}), ElementsAre("cert mail soon.test 2024/01/08"));
}

TEST_F(CertificateWarningPassTest, ShutdownWhileMailingShowsNoWarningBox) {
    Answering(1);
    host.afterEvent = [&](const std::string& event) {
        // With position 0, rfind matches only at the start of the event. The stop is set once the
        // mail is recorded, so the pass has to notice it before the box and before the next
        // target.
        if (event.rfind("cert mail", 0) == 0) host.stopping = true;
    };
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"message", "probe HTTPS 443 later"}), IsEmpty());
}

// The manual check asks nothing of the certificate: its boxes stay as they were.
TEST_F(CertificateWarningPassTest, TheManualCheckGivesNoWarning) {
    Answering(1);
    RunManualCheck(host);
    EXPECT_THAT(host.Events({"claim", "cert mail"}), IsEmpty());
    // These are the two success messages, one per target.
    EXPECT_EQ(host.Events({"message"}).size(), 2u);
}

}  // namespace
