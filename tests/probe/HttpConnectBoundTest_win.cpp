// The HTTP probe's connect bound: a server whose connection requests are dropped (127.0.0.13,
// fixture tcp_drop) is given up once the bound has passed without a connection, as the
// helper's page tells, and not left to Wine, which would try on past the exchange's deadline.
// A server that takes the connection is told as connected, so the bound never cuts an exchange
// under way. Against http_peer.py.
#include "probe/HttpProber_win.h"

#include "monitor/ProbeTarget.h"

#include <gtest/gtest.h>

namespace {

// http_peer.py: answers 200 on 127.0.0.1; the same port on 127.0.0.13 never takes a connection.
constexpr char kAnsweringPort[] = "18080";
// http_peer.py: takes the connection and never answers.
constexpr char kSilentPort[] = "18081";

TEST(HttpConnectBound, AServerWhoseConnectionRequestsAreDroppedIsGivenUpAtTheConnectBound) {
    CHttpProber prober;  // the program's own bounds: 10 s to connect, 30 s in all
    for (const char* kind : {"HTTP", "HTTPS"}) {
        const ProbeTarget target = MakeProbeTarget("127.0.0.13/", kAnsweringPort, kind);
        ASSERT_TRUE(target.reachable);
        FailureCause cause = FailureCause::kUnknown;
        CProbeReport report;
        EXPECT_EQ(prober.ProbeReporting(target, nullptr, &cause, &report),
                  ProbeResult::kNotAnswered)
            << kind;
        EXPECT_EQ(cause, FailureCause::kTimedOut) << kind;
        EXPECT_FALSE(report.connected) << kind;
        EXPECT_TRUE(report.endedAtConnectBound) << kind << ": ended by another bound";
    }
}

TEST(HttpConnectBound, AConnectionMadeIsToldAndNotCutByTheConnectBound) {
    CProbeBounds bounds;
    bounds.connectBoundMs = 1000;
    bounds.operationTimeoutMs = 3000;
    bounds.deadlineMs = 10000;
    CHttpProber prober(bounds);
    // Answered: the connection was told as made.
    CProbeReport report;
    EXPECT_EQ(prober.ProbeReporting(MakeProbeTarget("127.0.0.1/", kAnsweringPort, "HTTP"), nullptr,
                                    nullptr, &report),
              ProbeResult::kAnswered);
    EXPECT_TRUE(report.connected);
    EXPECT_FALSE(report.endedAtConnectBound);
    // Taken and never answered: past the connect bound, the exchange runs to its own time-out.
    FailureCause cause = FailureCause::kUnknown;
    EXPECT_EQ(prober.ProbeReporting(MakeProbeTarget("127.0.0.1/", kSilentPort, "HTTP"), nullptr,
                                    &cause, &report),
              ProbeResult::kNotAnswered);
    EXPECT_TRUE(report.connected);
    EXPECT_FALSE(report.endedAtConnectBound);
    EXPECT_EQ(cause, FailureCause::kTimedOut);
}

}  // namespace
