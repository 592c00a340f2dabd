// The end of an HTTPS server's certificate as the probe's own exchange saw it, handed back
// through the helper's page, against the certificate peer (its authority trusted here).
#include "probe/HttpProber_win.h"

#include "tests/support/CertPeer_win.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

ProbeTarget Https(uint16_t port) {
    return MakeProbeTarget("localhost", std::to_string(port), "HTTPS");
}

class CertificateProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(certpeer::TrustAuthority()); }
    CHttpProber prober;
};

TEST_F(CertificateProbeTest, AnAnsweredHttpsExchangeGivesTheEndOfTheServersCertificate) {
    for (const uint16_t port : {certpeer::kSoonPort, certpeer::kLaterPort}) {
        SCOPED_TRACE(port);
        const int64_t end = certpeer::CertificateEnd(port);
        ASSERT_GT(end, 0) << "the peer did not say when its certificate ends";
        std::optional<UtcSeconds> expiry;
        ASSERT_EQ(prober.Probe(Https(port), &expiry), ProbeResult::kAnswered);
        ASSERT_TRUE(expiry.has_value());
        EXPECT_EQ(*expiry, end) << "the server's own certificate, not its authority's";
        // A second exchange on the same helper reads its own answer again.
        std::optional<UtcSeconds> again;
        ASSERT_EQ(prober.Probe(Https(port), &again), ProbeResult::kAnswered);
        EXPECT_EQ(again, expiry);
    }
    // The two are days apart as the peer made them: 3 and 300 days from now.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_NEAR(static_cast<double>(certpeer::CertificateEnd(certpeer::kSoonPort) - now),
                3 * 86400.0, 3600.0);
    EXPECT_NEAR(static_cast<double>(certpeer::CertificateEnd(certpeer::kLaterPort) - now),
                300 * 86400.0, 3600.0);
}

// An ended or untrusted certificate stays what it always was: the server does not answer, and
// there is nothing to warn of.
TEST_F(CertificateProbeTest, EndedOrUntrustedCertificatesAreNotAnswers) {
    for (const uint16_t port : {certpeer::kExpiredPort, certpeer::kUntrustedPort}) {
        SCOPED_TRACE(port);
        std::optional<UtcSeconds> expiry = 12345;  // cleared by the probe
        EXPECT_EQ(prober.Probe(Https(port), &expiry), ProbeResult::kNotAnswered);
        EXPECT_FALSE(expiry.has_value());
    }
}

TEST_F(CertificateProbeTest, PlainHttpAndUnaskedProbesGiveNoEnd) {
    // peer_http: 18080 answers plain HTTP.
    std::optional<UtcSeconds> expiry = 12345;
    EXPECT_EQ(prober.Probe(MakeProbeTarget("127.0.0.1", "18080", "HTTP"), &expiry),
              ProbeResult::kAnswered);
    EXPECT_FALSE(expiry.has_value());
    EXPECT_EQ(prober.Probe(Https(certpeer::kSoonPort)), ProbeResult::kAnswered);
    // Nothing to connect to.
    expiry = 12345;
    EXPECT_EQ(prober.Probe(MakeProbeTarget("/x", "443", "HTTPS"), &expiry),
              ProbeResult::kNotAnswered);
    EXPECT_FALSE(expiry.has_value());
}

}  // namespace
