// The token exchange (the sign-in's code exchange and every refresh) against token endpoints
// that do not play along (tests/peers/oauth_peer.py): one that answers a byte a second, one
// that announces 1 GB and sends it, one whose chunked answer never ends. Each exchange must end
// with its bound: the caller back, its connection closed (the peer sees the end), its thread
// gone, and no more of the answer taken than a token answer may have.
#include "auth/OAuth.h"
#include "auth/OAuthHttp_win.h"
#include "settings/MailAccount.h"
#include "tests/support/OAuthPeer_win.h"
#include "tests/support/ProcessFigures_win.h"
#include "TovrelVersion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Short, so that the cases stay quick; the real 30 s bound is the same code with another number.
constexpr DWORD kBoundMs = 3000;
constexpr double kBoundSeconds = kBoundMs / 1000.0;
// How often each case exchanges: a thread or connection left per exchange adds up.
constexpr int kExchanges = 3;
// What the peer may count as sent before it sees the end: what the client took (its own count
// is checked below) and what the system's buffers on both sides of a loopback connection hold,
// which grow to a few MiB on the way. An answer read on is a gigabyte.
constexpr long long kMostSentBytes = 8 * 1024 * 1024;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One line of streams.log: how one hostile answer ended, as the peer saw it.
struct CStreamEnd {
    std::string mode;
    long long sent = -1;
    double open = -1;
};

std::vector<CStreamEnd> StreamEnds() {
    std::vector<CStreamEnd> ends;
    std::istringstream lines(oauthpeer::Streams());
    for (std::string line; std::getline(lines, line);) {
        CStreamEnd end;
        std::istringstream words(line);
        std::string word;
        words >> end.mode;
        while (words >> word) {
            if (word.rfind("sent=", 0) == 0) end.sent = std::atoll(word.c_str() + 5);
            if (word.rfind("open=", 0) == 0) end.open = std::atof(word.c_str() + 5);
        }
        ends.push_back(end);
    }
    return ends;
}

// Waits up to `waitMs` for `count` ends in streams.log; what is there then.
std::vector<CStreamEnd> WaitForStreamEnds(size_t count, DWORD waitMs) {
    const Clock::time_point start = Clock::now();
    std::vector<CStreamEnd> ends = StreamEnds();
    while (ends.size() < count && SecondsSince(start) * 1000 < waitMs) {
        ::Sleep(100);
        ends = StreamEnds();
    }
    return ends;
}

// The process's threads once they are down to `target`, or after `waitMs` whatever they are:
// a thread that has just ended its work may take a moment to be gone.
int ThreadsSettledTo(int target, DWORD waitMs) {
    const Clock::time_point start = Clock::now();
    int threads = CurrentProcessFigures().threads;
    while (threads > target && SecondsSince(start) * 1000 < waitMs) {
        ::Sleep(50);
        threads = CurrentProcessFigures().threads;
    }
    return threads;
}

class TokenExchangeBound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(oauthpeer::TrustTestAuthority()); }

    void SetUp() override {
        for (const char* name : {"mode-token", "requests.log", "streams.log", "agents.log"})
            oauthpeer::SetControl(name, "");
        client = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
        client.clientId = "ms-client";
        client.tokenUrl = oauthpeer::kTokenUrl;
    }

    // One refresh, as a session's would be: the stored refresh token sent, the answer read.
    COAuthOutcome Refresh() {
        std::string body = BuildRefreshBody(client, "rt-nobody-issued-this");
        CTokenAnswer answer;
        return ExchangeForTokens(client, body, kBoundMs, answer);
    }

    // The threads of the process once the libraries an exchange uses are loaded and have
    // started what they keep: after one exchange that the peer answers (with a refusal: it
    // issued no such refresh token).
    int ThreadsAtStart() {
        EXPECT_EQ(Refresh(), COAuthOutcome::kRefused);
        ::Sleep(500);
        return CurrentProcessFigures().threads;
    }

    // kExchanges refreshes against `mode`, each given up with `outcome` within the bound; then
    // the threads are back where they started, and the peer saw each connection end within
    // the bound and a little.
    void ExchangesEndWithTheirBound(const char* mode, COAuthOutcome outcome) {
        const int threadsAtStart = ThreadsAtStart();
        ASSERT_TRUE(oauthpeer::SetControl("mode-token", mode));
        for (int i = 0; i < kExchanges; ++i) {
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(Refresh(), outcome) << mode << " #" << i;
            EXPECT_LT(SecondsSince(start), kBoundSeconds + 1.0) << mode << " #" << i;
        }
        EXPECT_LE(ThreadsSettledTo(threadsAtStart, 2000), threadsAtStart)
            << "threads left behind by the exchanges with " << mode;
        const std::vector<CStreamEnd> ends = WaitForStreamEnds(kExchanges, 3000);
        ASSERT_EQ(ends.size(), static_cast<size_t>(kExchanges))
            << "connections the peer did not see end:\n"
            << oauthpeer::Streams();
        for (const CStreamEnd& end : ends) {
            EXPECT_EQ(end.mode, mode);
            EXPECT_GE(end.open, 0.0);
            EXPECT_LT(end.open, kBoundSeconds + 1.5) << "the connection outlived the bound";
            EXPECT_GE(end.sent, 0);
            EXPECT_LE(end.sent, kMostSentBytes) << "the answer was read on";
        }
    }

    COAuthClient client;
};

TEST_F(TokenExchangeBound, AnAnswerAByteASecondEndsAtTheBoundWithItsConnectionAndThread) {
    ExchangesEndWithTheirBound("trickle", COAuthOutcome::kNotAnswered);
}

TEST_F(TokenExchangeBound, AnAnnouncedGigabyteIsRefusedAndNotReadOn) {
    ExchangesEndWithTheirBound("huge", COAuthOutcome::kMalformed);
}

TEST_F(TokenExchangeBound, AnEndlessChunkedAnswerIsRefusedAndNotReadOn) {
    ExchangesEndWithTheirBound("endless", COAuthOutcome::kMalformed);
}

// What the exchange itself took of each hostile answer: its head and no more of the body than
// a token answer may have, with a little of the chunks' framing.
TEST_F(TokenExchangeBound, NoMoreOfAnAnswerIsTakenThanATokenAnswerMayHave) {
    std::string body = BuildRefreshBody(client, "rt-nobody-issued-this");
    const struct {
        const char* mode;
        CTokenHttpAnswer::Kind kind;
        size_t most;
    } cases[] = {
        // Refused by its announced length, before a byte of the body is asked for: one read
        // of at most the head's bound (and one byte, to tell a head too long) has it.
        {"huge", CTokenHttpAnswer::Kind::kTooLarge, kMaxTokenAnswerHeadBytes + 1},
        {"endless", CTokenHttpAnswer::Kind::kTooLarge,
         kMaxTokenAnswerHeadBytes + kMaxTokenAnswerBytes + 16 * 1024},
        {"trickle", CTokenHttpAnswer::Kind::kTimedOut, kMaxTokenAnswerHeadBytes + 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(oauthpeer::SetControl("mode-token", c.mode));
        const CTokenHttpAnswer answer = PostTokenRequest(client.tokenUrl, body, kBoundMs);
        EXPECT_EQ(answer.kind, c.kind) << c.mode;
        EXPECT_LE(answer.bytesTaken, c.most) << c.mode;
        EXPECT_EQ(answer.body, "") << c.mode;
    }
    // And an answer that plays along is taken whole.
    ASSERT_TRUE(oauthpeer::SetControl("mode-token", ""));
    const CTokenHttpAnswer refused = PostTokenRequest(client.tokenUrl, body, kBoundMs);
    EXPECT_EQ(refused.kind, CTokenHttpAnswer::Kind::kAnswered);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("invalid_grant"), std::string::npos);
    EXPECT_GT(refused.bytesTaken, refused.body.size());
}

// The sign-in's exchange and every refresh name the program and its version, not the probes'
// agent.
TEST_F(TokenExchangeBound, TheExchangeNamesTheProgramAndItsVersion) {
    EXPECT_EQ(Refresh(), COAuthOutcome::kRefused);
    EXPECT_EQ(oauthpeer::Agents(), std::string("Tovrel/") + TOVREL_VERSION_SHORT + "\n");
}

}  // namespace
