// Why the HTTP and HTTPS probe says a server did not answer, against real peers on 127.0.0.1:
// the plain and hostile HTTP peers and the certificate peer (its authority trusted here). Each
// cause comes from the helper's own exchange through the page it shares with the probe, or
// from the probe's bounds when it ends an exchange.
#include "probe/HttpProber_win.h"
#include "tests/support/ProberSeam_win.h"

#include "platform/Handles_win.h"
#include "platform/ModulePath_win.h"
#include "tests/support/CertPeer_win.h"

#include "tests/support/ProcessFigures_win.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

// cert_peer.py: from the trusted authority, for "wrong.tovrel.invalid" alone.
constexpr uint16_t kWrongNamePort = 18475;

const char* Name(FailureCause cause) {
    switch (cause) {
    case FailureCause::kUnknown:
        return "unknown";
    case FailureCause::kTimedOut:
        return "timed out";
    case FailureCause::kRefused:
        return "refused";
    case FailureCause::kNameNotFound:
        return "name not found";
    case FailureCause::kCertificateUntrusted:
        return "certificate untrusted";
    case FailureCause::kCertificateExpired:
        return "certificate expired";
    case FailureCause::kCertificateWrongName:
        return "certificate for another name";
    case FailureCause::kConnectionReset:
        return "connection reset";
    case FailureCause::kNoEchoReply:
        return "no echo reply";
    case FailureCause::kHelperNotStarted:
        return "helper not started";
    }
    return "?";
}

// The probers the cases run on, each bounded so that its cases end soon.
enum class Bounds {
    kShortTimeout,   // WinINet's own time-outs short, so that they come before the deadline
    kShortDeadline,  // the deadline ends what no time-out of WinINet's ends
    kSmallMemory,    // the memory bound ends what grows the helper, long before the deadline
    kNoHelper,       // a helper program that is not there
};

class CProbers {
public:
    CProbers()
        : m_shortTimeout(Timeouts(2000)),
          m_shortDeadline(Deadline(3000)),
          m_smallMemory(Memory(32 * 1024 * 1024)),
          m_noHelper(CProbeBounds(), L"C:\\nonexistent\\Tovrel.exe") {}

    CHttpProber& Of(Bounds bounds) {
        switch (bounds) {
        case Bounds::kShortTimeout:
            break;
        case Bounds::kShortDeadline:
            return m_shortDeadline;
        case Bounds::kSmallMemory:
            return m_smallMemory;
        case Bounds::kNoHelper:
            return m_noHelper;
        }
        return m_shortTimeout;
    }

private:
    static CProbeBounds Timeouts(DWORD ms) {
        CProbeBounds bounds;
        bounds.operationTimeoutMs = ms;
        return bounds;
    }
    static CProbeBounds Deadline(DWORD ms) {
        CProbeBounds bounds;
        bounds.deadlineMs = ms;
        return bounds;
    }
    static CProbeBounds Memory(SIZE_T bytes) {
        CProbeBounds bounds;
        bounds.helperMemoryBytes = bytes;
        return bounds;
    }

    CHttpProber m_shortTimeout;
    CHttpProber m_shortDeadline;
    CHttpProber m_smallMemory;
    CHttpProber m_noHelper;
};

TEST(ProbeCauseTest, EachServerThatDoesNotAnswerSaysWhy) {
    ASSERT_TRUE(certpeer::TrustAuthority());
    constexpr ProbeResult kAnswered = ProbeResult::kAnswered;
    constexpr ProbeResult kNotAnswered = ProbeResult::kNotAnswered;
    struct Case {
        const char* what;
        const char* kind;
        const char* address;
        uint16_t port;
        Bounds bounds;
        ProbeResult result;
        FailureCause cause;
    } cases[] = {
        // peer_http: 18080 answers, 18081 accepts and stays silent, 18089 is refused, 18443 is
        // HTTPS with a self-signed certificate.
        {"refused", "HTTP", "127.0.0.1", 18089, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kRefused},
        {"refused over HTTPS", "HTTPS", "localhost", 18089, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kRefused},
        // No resolver in the test's namespace: the name gives nothing.
        {"a name that does not resolve", "HTTP", "tovrel-no-such-host.invalid", 18080,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kNameNotFound},
        {"a name that does not resolve, HTTPS", "HTTPS", "tovrel-no-such-host.invalid", 18443,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kNameNotFound},
        {"accepted, then silent past the receive time-out", "HTTP", "127.0.0.1", 18081,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kTimedOut},
        {"a TLS handshake that is never answered", "HTTPS", "localhost", 18081,
         Bounds::kShortDeadline, kNotAnswered, FailureCause::kTimedOut},
        {"the answer a byte a second, until the deadline", "HTTP", "127.0.0.1", 18181,
         Bounds::kShortDeadline, kNotAnswered, FailureCause::kTimedOut},
        {"endless header lines, up to the memory bound", "HTTP", "127.0.0.1", 18182,
         Bounds::kSmallMemory, kNotAnswered, FailureCause::kTimedOut},
        {"reset after the request", "HTTP", "127.0.0.1", 18185, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kConnectionReset},
        {"closed after the request without a word", "HTTP", "127.0.0.1", 18188,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kConnectionReset},
        // peer_cert, by the name its certificates carry.
        {"an authority nobody installed", "HTTPS", "localhost", certpeer::kUntrustedPort,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kCertificateUntrusted},
        {"self-signed", "HTTPS", "127.0.0.1", 18443, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kCertificateUntrusted},
        {"ended", "HTTPS", "localhost", certpeer::kExpiredPort, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kCertificateExpired},
        {"for another name", "HTTPS", "localhost", kWrongNamePort, Bounds::kShortTimeout,
         kNotAnswered, FailureCause::kCertificateWrongName},
        {"asked by an address that it does not name", "HTTPS", "127.0.0.1", certpeer::kLaterPort,
         Bounds::kShortTimeout, kNotAnswered, FailureCause::kCertificateWrongName},
        // What answers, or cannot be asked, says nothing of a failure it did not have.
        {"answered", "HTTP", "127.0.0.1", 18080, Bounds::kShortTimeout, kAnswered,
         FailureCause::kUnknown},
        {"answered over HTTPS, the authority trusted", "HTTPS", "localhost", certpeer::kLaterPort,
         Bounds::kShortTimeout, kAnswered, FailureCause::kUnknown},
        {"nothing to connect to", "HTTP", "", 18080, Bounds::kShortTimeout, kNotAnswered,
         FailureCause::kUnknown},
        {"no helper to ask", "HTTP", "127.0.0.1", 18080, Bounds::kNoHelper,
         ProbeResult::kCouldNotProbe, FailureCause::kHelperNotStarted},
    };
    {
        CProbers probers;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // No HTTP probe gives this one: a cause left as it was would show.
            FailureCause cause = FailureCause::kNoEchoReply;
            const ProbeTarget target = MakeProbeTarget(c.address, std::to_string(c.port), c.kind);
            EXPECT_EQ(probers.Of(c.bounds).Probe(target, nullptr, &cause), c.result);
            EXPECT_EQ(cause, c.cause) << Name(cause) << ", not " << Name(c.cause);
        }
    }
    // Ended at a bound or kept idle, every helper went with its prober.
    EXPECT_TRUE(RunningHelpers().empty());
}

// The same exchange twice on one helper: the second says its own cause, not the first one's,
// and a probe that is not asked for a cause still gives its result.
TEST(ProbeCauseTest, AKeptHelperSaysEachExchangesOwnCause) {
    CProbeBounds bounds;
    bounds.operationTimeoutMs = 2000;
    CHttpProber prober(bounds);
    FailureCause cause = FailureCause::kNoEchoReply;
    ASSERT_EQ(prober.Probe(MakeProbeTarget("127.0.0.1", "18089", "HTTP"), nullptr, &cause),
              ProbeResult::kNotAnswered);
    EXPECT_EQ(cause, FailureCause::kRefused);
    const std::vector<DWORD> helpers = KeptHelpers(prober);
    ASSERT_EQ(helpers.size(), 1u);
    ASSERT_EQ(prober.Probe(MakeProbeTarget("127.0.0.1", "18185", "HTTP"), nullptr, &cause),
              ProbeResult::kNotAnswered);
    EXPECT_EQ(cause, FailureCause::kConnectionReset);
    ASSERT_EQ(prober.Probe(MakeProbeTarget("127.0.0.1", "18080", "HTTP"), nullptr, &cause),
              ProbeResult::kAnswered);
    EXPECT_EQ(cause, FailureCause::kUnknown);
    EXPECT_EQ(prober.Probe(MakeProbeTarget("tovrel-no-such-host.invalid", "18080", "HTTP")),
              ProbeResult::kNotAnswered);
    EXPECT_EQ(KeptHelpers(prober), helpers) << "each exchange on the same helper";
}

}  // namespace
