// The pass and the loop with the mode for watching while nobody is at the desk, against the
// recording host; and the run of many items at once reported in order, with real threads.
#include "monitor/CertificateWarning.h"
#include "monitor/InOrderRun.h"
#include "monitor/MonitorWorker.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

const std::string kWeb01 = "HTTP　|　80ポート　|　web01";
const std::string kWeb02 = "HTTPS　|　443ポート　|　web02";
const std::string kPing = "PING　|　192.0.2.5";
const std::string kDown01 =
    "HTTP　|　80ポート　|　web01のアドレスのサーバーは、落ちている可能性があります。";
const std::string kBack01 = "HTTP　|　80ポート　|　web01のサーバーは、復旧しました。";

class UnattendedPassTest : public ::testing::Test {
protected:
    UnattendedPassTest() { host.profile.WriteProfileInt("Options", "Unattended", 1); }
    CFakeMonitorHost host;
};

TEST_F(UnattendedPassTest, FailuresAreMailedAndShownWithoutWaitingInListOrder) {
    host.list = {kWeb01, kPing, kWeb02};
    host.logSwitch = 1;
    host.answers["web02"] = {0, 0, 1};
    host.localNow = LocalTime{2024, 12, 31, 23, 5, 0};
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"ping"}), ElementsAre("ping 2 PING 192.0.2.5 1"));
    EXPECT_THAT(host.Events({"mail", "box", "log", "store", "pass", "message"}),
                ElementsAre("mail web01", "box [" + kWeb01 + "] " + kDown01,
                            "log 2024年12月31日 23:5:0 [失敗] " + kWeb01,
                            "log 2024年12月31日 23:5:0 [成功] " + kWeb02, "store down 1",
                            "pass completed 1"));
    // Five attempts with their pauses for the dead target, as without the mode.
    EXPECT_EQ(host.Events({"probe HTTP 80 web01"}).size(), 5u);
    EXPECT_EQ(host.Events({"pause"}).size(), 5u + 2u);
    EXPECT_EQ(host.downKept, std::set<std::string>{kWeb01});
    // The mail tells the target's line and when its last attempt failed, as without the mode.
    ASSERT_EQ(host.MailContexts().size(), 1u);
    EXPECT_EQ(host.MailContexts()[0].targetLine, kWeb01);
    EXPECT_EQ(host.MailContexts()[0].failedAt.year, 2024);
}

TEST_F(UnattendedPassTest, AServerBackUpIsToldOnceWithRecoveryNoticeOn) {
    host.profile.WriteProfileInt("Options", "RecoveryNotice", 1);
    host.list = {kWeb01, kWeb02};
    host.logSwitch = 1;
    host.downKept = {kWeb01, "HTTP　|　80ポート　|　removed"};
    host.answers["web01"] = {1, 1};
    host.answers["web02"] = {1, 1};
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up", "box", "log", "mail"}),
                ElementsAre("back-up mail web01", "box [back " + kWeb01 + "] " + kBack01,
                            "log 2024年1月5日 9:3:7 [復旧] " + kWeb01,
                            "log 2024年1月5日 9:3:7 [成功] " + kWeb01,
                            "log 2024年1月5日 9:3:7 [成功] " + kWeb02));
    ASSERT_EQ(host.RecoveryContexts().size(), 1u);
    EXPECT_EQ(host.RecoveryContexts()[0].targetLine, kWeb01);
    // Back up and a removed target forgotten: nothing is down any more, so no second notice.
    EXPECT_THAT(host.downKept, IsEmpty());
    host.trace.clear();
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up", "box"}), IsEmpty());
}

TEST_F(UnattendedPassTest, WithoutRecoveryNoticeABackUpTargetIsOnlyForgotten) {
    host.list = {kWeb01};
    host.downKept = {kWeb01};
    host.answers["web01"] = {1};
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up", "box", "log"}), IsEmpty());
    EXPECT_THAT(host.downKept, IsEmpty());
}

// A list that could not be read whole (held by an editor, cut at its bounds) says nothing of
// the lines it lacks: their down state stays, and is told when they answer again.
TEST_F(UnattendedPassTest, AListNotReadWholeForgetsNoTargetsDownState) {
    host.profile.WriteProfileInt("Options", "RecoveryNotice", 1);
    host.downKept = {kWeb01, kWeb02};
    host.answers["web01"] = {1, 1};
    host.answers["web02"] = {1};
    host.list = {kWeb01};
    host.listWhole = false;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up"}), ElementsAre("back-up mail web01"));
    EXPECT_EQ(host.downKept, std::set<std::string>{kWeb02});
    // Read whole again, web02 is there and answers: told once.
    host.trace.clear();
    host.list = {kWeb01, kWeb02};
    host.listWhole = true;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up"}), ElementsAre("back-up mail web02"));
    EXPECT_THAT(host.downKept, IsEmpty());
    // An empty list read whole forgets what it no longer holds.
    host.downKept = {kWeb01};
    host.list = {};
    RunUnattendedPass(host);
    EXPECT_THAT(host.downKept, IsEmpty());
}

TEST_F(UnattendedPassTest, ATargetDownInEveryPassIsMailedInEveryPass) {
    host.list = {kWeb01, kWeb02};
    for (int pass = 0; pass < 2; ++pass) RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"mail"}),
                ElementsAre("mail web01", "mail web02", "mail web01", "mail web02"));
    EXPECT_EQ(host.downKept.size(), 2u);
}

TEST_F(UnattendedPassTest, ShutdownStopsThePassAndKeepsWhatWasToldOf) {
    host.list = {kWeb01, kWeb02};
    host.afterEvent = [&](const std::string& event) {
        if (event == "mail web01") host.stopping = true;
    };
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"box", "pass", "mail web02"}), IsEmpty());
    EXPECT_EQ(host.downKept, std::set<std::string>{kWeb01});
}

TEST_F(UnattendedPassTest, AnErrorEndsThePassSilently) {
    host.list = {kWeb01, kWeb02};
    host.logSwitch = 1;
    host.logThrows = true;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"pass"}), IsEmpty());
    EXPECT_THAT(host.Events({"mail"}), ElementsAre("mail web01"));
    EXPECT_EQ(host.downKept, std::set<std::string>{kWeb01});
}

TEST_F(UnattendedPassTest, TargetsThatCannotBeExaminedAreToldAsWithoutTheMode) {
    host.list = {kWeb01, kPing};
    host.cannotProbe = {"web01"};
    host.pingRun = PingRun::kNotStarted;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"unexamined", "mail", "box"}),
                ElementsAre("unexamined http", "unexamined ping"));
}

// Kestping mails and logs a PING target itself and shows no box, so that nothing waits for
// a person: the box, the down count and the back-up notice are the pass's, as for the others.
TEST_F(UnattendedPassTest, ADownPingTargetIsShownWithoutWaitingAndToldWhenBackUp) {
    const std::string downText = kPing + "のアドレスのサーバーは、落ちている可能性があります。";
    host.profile.WriteProfileInt("Options", "RecoveryNotice", 1);
    host.list = {kPing, kWeb01};
    host.logSwitch = 1;
    host.answers["web01"] = {1, 1, 1};
    host.pingRun = PingRun::kNotAnswered;
    for (int pass = 0; pass < 2; ++pass) RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"ping", "mail", "box", "log", "pass", "message"}),
                ElementsAre("ping 2 PING 192.0.2.5 1", "box [" + kPing + "] " + downText,
                            "log 2024年1月5日 9:3:7 [成功] " + kWeb01, "pass completed 1",
                            "ping 2 PING 192.0.2.5 1", "box [" + kPing + "] " + downText,
                            "log 2024年1月5日 9:3:7 [成功] " + kWeb01, "pass completed 1"));
    EXPECT_EQ(host.downKept, std::set<std::string>{kPing});

    host.trace.clear();
    host.pingRun = PingRun::kAnswered;
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"back-up", "mail", "box", "log", "pass"}),
                ElementsAre("back-up mail 192.0.2.5",
                            "box [back " + kPing + "] " + kPing + "のサーバーは、復旧しました。",
                            "log 2024年1月5日 9:3:7 [復旧] " + kPing,
                            "log 2024年1月5日 9:3:7 [成功] " + kWeb01, "pass completed 0"));
    EXPECT_THAT(host.downKept, IsEmpty());
}

// ---- the loop --------------------------------------------------------------------------

// TCP targets connect, and an HTTPS certificate near its end is warned of once a day, as
// without the mode; the warning's box does not wait either.
TEST_F(UnattendedPassTest, TcpTargetsConnectAndANearCertificateEndIsWarnedOfOnce) {
    const std::string db = "TCP　|　5432ポート　|　db01";
    const std::string soon = "HTTPS　|　443ポート　|　soon.test";
    const std::string warning =
        "HTTPS　|　443ポート　|　soon.testの証明書は、2024/01/08 に期限が切れます。";
    host.profile.WriteProfileInt("Options", "CertWarnDays", 30);
    host.list = {db, soon};
    host.logSwitch = 1;
    host.answers["db01"] = {1, 1};
    host.answers["soon.test"] = {1, 1};
    host.certificateEnds["soon.test"] = host.now + 3 * kSecondsPerDay;
    RunUnattendedPass(host);
    // Probed side by side, so in either order; reported in list order.
    EXPECT_THAT(host.Events({"probe"}),
                UnorderedElementsAre("probe TCP 5432 db01", "probe HTTPS 443 soon.test"));
    EXPECT_THAT(
        host.Events({"cert mail", "box", "message", "log"}),
        ElementsAre("log 2024年1月5日 9:3:7 [成功] " + db, "log 2024年1月5日 9:3:7 [成功] " + soon,
                    "cert mail soon.test 2024/01/08", "box [cert " + soon + "] " + warning,
                    "log 2024年1月5日 9:3:7 [期限] " + soon + " 2024/01/08"));
    ASSERT_EQ(host.MailContexts().size(), 1u);
    EXPECT_EQ(host.MailContexts()[0].targetLine, soon);
    host.trace.clear();
    RunUnattendedPass(host);  // the same day: claimed already
    EXPECT_THAT(host.Events({"cert mail", "box"}), IsEmpty());
    // A TCP target that cannot be examined is told of as such.
    host.trace.clear();
    host.list = {db};
    host.cannotProbe = {"db01"};
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"unexamined"}), ElementsAre("unexamined tcp"));
}

TEST_F(UnattendedPassTest, LoopLooksForAGapAtStartAndAfterAResume) {
    host.list = {kWeb01};
    host.answers["web01"] = {1, 1};
    // Start-up: no gap, the whole interval. A resume: a gap, so the pass follows at once; then
    // a resume without a gap waits out what is left; then shutdown.
    host.gapWaits = {900000, 0, 300000};
    host.waitEnds = {WaitEnd::kResumed, WaitEnd::kRanOut, WaitEnd::kResumed};
    EXPECT_EQ(MonitorLoop(host), 0u);
    EXPECT_THAT(host.Events({"wait", "gap", "pass"}),
                ElementsAre("gap start-up", "wait 900000", "gap resume", "wait 0",
                            "pass completed 0", "wait 900000", "gap resume", "wait 300000"));
}

TEST_F(UnattendedPassTest, TheModeIsReadEveryCycle) {
    host.profile.WriteProfileInt("Options", "Unattended", 0);
    host.list = {kWeb01};
    host.waitsThatRunOut = 1;
    host.afterEvent = [&](const std::string& event) {
        if (event.rfind("message", 0) == 0)
            host.profile.WriteProfileInt("Options", "Unattended", 1);
    };
    MonitorLoop(host);
    // The first pass waited at its box as always; the next cycle has the mode on.
    EXPECT_THAT(host.Events({"message", "box", "gap", "wait"}),
                ElementsAre("wait 900000", "message " + kDown01, "wait 900000"));
}

// ---- many at once, reported in order -------------------------------------------------------

TEST(InOrderRun, ReportsInOrderWithAtMostWidthAtOnce) {
    for (size_t width : {size_t{1}, size_t{3}, size_t{8}}) {
        const size_t count = 60;
        std::atomic<int> busy{0}, most{0};
        std::vector<std::atomic<bool>> done(count);
        std::vector<size_t> reports;
        std::mt19937 random(static_cast<unsigned>(width));
        std::vector<int> delays(count);
        for (int& delay : delays) delay = static_cast<int>(random() % 3000);
        const size_t made = RunInOrder(
            count, width,
            [&](size_t i) {
                const int now = ++busy;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(delays[i]));
                done[i].store(true);
                --busy;
            },
            [&](size_t i) {
                EXPECT_TRUE(done[i].load()) << i;
                reports.push_back(i);
            },
            [] { return false; });
        EXPECT_EQ(made, count);
        ASSERT_EQ(reports.size(), count);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(reports[i], i);
        EXPECT_LE(most.load(), static_cast<int>(width));
        if (width > 1) {
            EXPECT_GT(most.load(), 1) << "nothing ran at the same time";
        }
    }
}

TEST(InOrderRun, AStopOrAnErrorEndsTheRun) {
    std::atomic<bool> stop{false};
    std::vector<size_t> reports;
    const size_t made = RunInOrder(
        20, 4, [](size_t) {},
        [&](size_t i) {
            reports.push_back(i);
            if (i == 4) stop.store(true);
        },
        [&] { return stop.load(); });
    EXPECT_EQ(made, 5u);
    EXPECT_THAT(reports, ElementsAre(0, 1, 2, 3, 4));

    reports.clear();
    EXPECT_THROW(RunInOrder(
                     20, 4,
                     [](size_t i) {
                         if (i == 7) throw std::runtime_error("probe");
                     },
                     [&](size_t i) { reports.push_back(i); }, [] { return false; }),
                 std::runtime_error);
    EXPECT_EQ(reports.size(), 7u);
    EXPECT_EQ(RunInOrder(
                  0, 4, [](size_t) {}, [](size_t) {}, [] { return false; }),
              0u);
}

}  // namespace
