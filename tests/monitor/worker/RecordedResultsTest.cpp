// What the worker and the manual check hand the history: every target of every pass and of the
// check, PING included (Kestping only pings while results are kept), written before a box
// waits for a person and when the pass ends.
#include "monitor/ManualCheck.h"
#include "monitor/MonitorWorker.h"

#include "FakeMonitorHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const std::string kUp = "HTTP　|　80ポート　|　up.example";
const std::string kDown = "TCP　|　22ポート　|　down.example";
const std::string kPing = "PING　|　192.0.2.5";
const std::string kDownBox =
    "message TCP　|　22ポート　|　down.exampleのアドレスのサーバーは、落ちている可能性があります。";

// One write covers both records made so far, because it is needed only when a box is about to
// open: the answered target opens none. down.example has no scripted answers and so fails its
// attempts. In a record, "-" stands where no time was measured.
TEST(RecordedResults, EveryTargetOfAPassIsKeptAndWrittenBeforeItsBoxWaits) {
    CFakeMonitorHost host;
    host.keepsResults = true;
    host.list = {kUp, kDown, kPing};
    host.answers = {{"up.example", {1}}};
    host.pingRun = PingRun::kNotAnswered;
    RunMonitorPass(host);
    EXPECT_THAT(
        host.Events({"record", "write", "message", "ping", "pass ended"}),
        ElementsAre(
            "record " + kUp + " up 0 pass", "record " + kDown + " down - pass", "write results",
            kDownBox,
            // Kept, so Kestping only pings and the outcome is told here.
            "ping 3 PING 192.0.2.5 0", "record " + kPing + " down - pass", "write results",
            "message PING　|　192.0.2.5のアドレスのサーバーは、落ちている可能性があります。",
            "pass ended"));
    // Stops the test if a record is missing, since the lines below index all three.
    ASSERT_EQ(host.recorded.size(), 3u);
    EXPECT_EQ(host.recorded[0].at, host.now);
    EXPECT_EQ(host.recorded[1].cause, FailureCause::kTimedOut);
    EXPECT_EQ(host.recorded[2].cause, FailureCause::kNoEchoReply);
    EXPECT_FALSE(host.recorded[2].milliseconds) << "a PING result has no time";
}

// The counterpart with keepsResults left off: Kestping gets 0 in place of 3 as its first argument,
// and the worker records nothing even though the target did not answer.
TEST(RecordedResults, WithNothingKeptKestpingTellsItsOwnTargetAsBefore) {
    CFakeMonitorHost host;
    host.list = {kPing};
    host.pingRun = PingRun::kNotAnswered;
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"ping"}), ElementsAre("ping 0 PING 192.0.2.5 0"));
    EXPECT_TRUE(host.recorded.empty());
}

TEST(RecordedResults, AnHttpsTargetsCertificateEndIsAskedForTheMetricsWithoutAWarning) {
    CFakeMonitorHost host;
    host.keepsResults = true;
    host.list = {"HTTPS　|　443ポート　|　secure.example"};
    host.answers = {{"secure.example", {1}}};
    // The end lies three days ahead, 3 * 86400 = 259200 seconds. The lookup must happen because
    // results are kept, although no certificate warning is set up.
    host.certificateEnds = {{"secure.example", host.now + 86400 * 3}};
    RunMonitorPass(host);
    ASSERT_EQ(host.recorded.size(), 1u);
    EXPECT_EQ(host.recorded[0].certificateExpiry, host.now + 86400 * 3);
    EXPECT_TRUE(host.Events({"claim"}).empty()) << "no warning asked for";
}

// The order is the point: both records come first, then the end of the pass, then its completion,
// so whoever acts on the completion finds the results already kept.
TEST(RecordedResults, AnUnattendedPassKeepsEveryTargetBeforeTheDialogHearsItEnded) {
    CFakeMonitorHost host;
    host.profile.WriteProfileInt("Options", "Unattended", 1);
    host.keepsResults = true;
    host.list = {kUp, kDown};
    host.answers = {{"up.example", {1}}};
    RunUnattendedPass(host);
    EXPECT_THAT(host.Events({"record", "pass"}),
                ElementsAre("record " + kUp + " up 0 pass", "record " + kDown + " down - pass",
                            "pass ended", "pass completed 1"));
}

TEST(RecordedResults, APassCutShortStillWritesWhatItFound) {
    CFakeMonitorHost host;
    host.keepsResults = true;
    host.list = {kUp, kDown};
    host.answers = {{"up.example", {1}}};
    // The stop is set as soon as the first record is made. kDown is then never examined, yet the
    // record of kUp stays and the pass reports that it ended early.
    host.afterEvent = [&host](const std::string& event) {
        if (event.rfind("record", 0) == 0) host.stopping = true;
    };
    RunMonitorPass(host);
    EXPECT_THAT(host.Events({"record", "pass ended"}),
                ElementsAre("record " + kUp + " up 0 pass", "pass ended early"));
}

// In a manual check an answered target opens a box too, so the write must come before it here as
// well.
TEST(RecordedResults, TheManualCheckKeepsEachOutcomeBeforeItsBox) {
    CFakeMonitorHost host;
    host.keepsResults = true;
    host.list = {kUp, kPing};
    host.answers = {{"up.example", {1}}};
    host.pingRun = PingRun::kAnswered;
    RunManualCheck(host);
    const std::vector<std::string> events = host.Events({"record", "write", "message", "ping"});
    // Each of the two targets gives a record, a write and a message, and the PING line adds its
    // ping: 3 + 3 + 1 = 7.
    ASSERT_EQ(events.size(), 7u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].rfind("record " + kUp + " up ", 0), 0u);
    // The last six characters name the source, " check" where a pass has " pass". The measured
    // time in between is left uncompared.
    EXPECT_EQ(events[0].substr(events[0].size() - 6), " check");
    EXPECT_EQ(events[1], "write results");
    EXPECT_EQ(events[2].rfind("message ", 0), 0u);
    EXPECT_EQ(events[3], "ping 3 PING 192.0.2.5 0");
    EXPECT_EQ(events[4], "record " + kPing + " up - check");
    EXPECT_EQ(events[5], "write results");
}

}  // namespace
