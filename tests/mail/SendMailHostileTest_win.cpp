// Hostile SMTP servers on 127.0.0.1: one whose listen queue is full, one that never answers,
// one that floods without line ends, one that answers a byte a second (and, for the connect's
// other way out, a port where nothing listens). Each session ends within its bound, leaves
// the process's memory and threads where they were, and a healthy session right after it runs
// whole. The deliverables' bounds are used; only the fixed pauses are skipped, so the times
// are the waits alone.
#include "tests/mail/WinsockSessionSupport_win.h"
#include "tests/support/ProcessFigures_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

std::string WholeDialogue() {
    return CompleteDialogue("dG92cmVs", "c2VjcmV0", "watch@tovrel.test", "admin@tovrel.test",
                            "127.0.0.1");
}

// A session with the deliverables' bounds at `port`; `took` is its time.
int RunSession(const std::string& port, CFastSeams& fast, Milliseconds* took) {
    CMemoryProfileStore store;
    Configure(store, 0, CAccount(), port);
    const auto start = std::chrono::steady_clock::now();
    const int result = CSendMail(store, fast.seams).SendByAccount(0, "127.0.0.1");
    *took = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - start);
    return result;
}

// A healthy server gets the whole dialogue.
void ExpectHealthySession() {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    CFastSeams fast(kSmtpReplyWaitMilliseconds);
    Milliseconds took;
    EXPECT_EQ(RunSession(server.PortText(), fast, &took), 0);
    ASSERT_TRUE(server.WaitForClientClose(0, 10s));
    EXPECT_EQ(MaskedReceived(server, 0), WholeDialogue());
    EXPECT_LT(took, 5s);
}

// Each read as the session wrote it, without its line feed.
std::vector<std::string> Reads(const CFastSeams& fast) {
    std::vector<std::string> reads;
    for (const std::string& text : fast.output) {
        EXPECT_EQ(text.back(), '\n');
        reads.push_back(text.substr(0, text.size() - 1));
    }
    return reads;
}

enum class Peer {
    NothingListens,
    FullListenQueue,
    NeverAnswers,
    FloodsWithoutLineEnds,
    AnswersAByteASecond,
};

struct CHostileCase {
    const char* name;
    Peer peer;
    int result;
    Milliseconds least;  // the session's time
    Milliseconds most;
};

void PrintTo(const CHostileCase& c, std::ostream* out) { *out << c.name; }

const Milliseconds kConnectBound(CWinsockConnection::kConnectWaitMilliseconds);
const Milliseconds kReplyBound(kSmtpReplyWaitMilliseconds);

const CHostileCase kHostileCases[] = {
    // A refused connect is seen at once, not at the bound.
    {"NothingListens", Peer::NothingListens, -1, 0s, 2s},
    // Nothing is ever sent: the connect fails at its bound.
    {"FullListenQueue", Peer::FullListenQueue, -1, kConnectBound - 1s, kConnectBound + 5s},
    // The greeting's read fails at its bound.
    {"NeverAnswers", Peer::NeverAnswers, -1, kReplyBound - 1s, kReplyBound + 5s},
    // Every read takes its 1024 bytes at once; bytes without a line end are no reply, none
    // refuses the login, so the session runs to its end.
    {"FloodsWithoutLineEnds", Peer::FloodsWithoutLineEnds, 0, 0s, 5s},
    // Ten reads, each waiting for the next byte: about 9 s, far inside 10 reply bounds.
    {"AnswersAByteASecond", Peer::AnswersAByteASecond, 0, 6s, 20s},
};

class HostileSmtpPeer : public ::testing::TestWithParam<CHostileCase> {};

TEST_P(HostileSmtpPeer, SessionEndsInItsBoundLeavesNothingAndAHealthySessionFollows) {
    const CHostileCase& c = GetParam();
    // Whatever the first session loads or starts for good is part of the baseline.
    ExpectHealthySession();
    const CProcessFigures before = CurrentProcessFigures();

    CFastSeams fast(kSmtpReplyWaitMilliseconds);
    Milliseconds took;
    if (c.peer == Peer::NothingListens || c.peer == Peer::FullListenQueue) {
        std::unique_ptr<CFullListenQueue> queue;
        std::string port;
        if (c.peer == Peer::FullListenQueue) {
            queue = std::make_unique<CFullListenQueue>();
            ASSERT_TRUE(queue->Start()) << "the listen queue could not be filled";
            port = queue->PortText();
            std::printf(
                "[ figures  ] %zu connections filled the listen queue, the last one "
                "unanswered\n",
                queue->FillerCount());
        } else {
            CScriptedTcpServer gone;
            ASSERT_TRUE(gone.Start());
            port = gone.PortText();
        }  // its listener is closed here
        EXPECT_EQ(RunSession(port, fast, &took), c.result);
        EXPECT_TRUE(fast.output.empty());
        EXPECT_EQ(fast.pauses, 0);
    } else {
        CServerScript script;
        script.mode = c.peer == Peer::NeverAnswers            ? CServerScript::Mode::NeverAnswer
                      : c.peer == Peer::FloodsWithoutLineEnds ? CServerScript::Mode::Flood
                                                              : CServerScript::Mode::OneByteASecond;
        CScriptedTcpServer server(script);
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(RunSession(server.PortText(), fast, &took), c.result);
        ASSERT_TRUE(server.WaitForClientClose(0, 10s));
        EXPECT_EQ(server.ConnectionCount(), 1u);
        const std::vector<std::string> reads = Reads(fast);
        if (c.peer == Peer::NeverAnswers) {
            EXPECT_EQ(server.Received(0), "");
            EXPECT_TRUE(reads.empty());
        } else {
            if (c.peer == Peer::FloodsWithoutLineEnds) {
                // The session closes with the flood unread, which resets the connection: the
                // server may lose the lines it had not read yet, but never sees others. Its
                // whole lines are compared, the varying headers by their form.
                const std::string received = server.Received(0);
                const size_t whole = received.rfind("\r\n");
                const std::string lines = mailform::WithVaryingHeadersMasked(
                    received.substr(0, whole == std::string::npos ? 0 : whole + 2));
                EXPECT_EQ(WholeDialogue().compare(0, lines.size(), lines), 0) << received;
            } else {
                EXPECT_EQ(MaskedReceived(server, 0), WholeDialogue());
            }
            ASSERT_EQ(reads.size(), 10u);
            std::string taken;
            for (const std::string& read : reads) {
                EXPECT_GE(read.size(), 1u);
                EXPECT_LE(read.size(), kSmtpReceiveLimit);
                taken += read;
            }
            // What the session took is what the server sent, from its first byte on.
            EXPECT_EQ(server.Sent(0).compare(0, taken.size(), taken), 0);
            if (c.peer == Peer::FloodsWithoutLineEnds) {
                EXPECT_EQ(taken.size(), 10 * kSmtpReceiveLimit);
                EXPECT_GT(server.SentByteCount(0), taken.size());  // it did flood
            }
        }
    }
    EXPECT_GE(took.count(), c.least.count());  // milliseconds
    EXPECT_LE(took.count(), c.most.count());

    const CProcessFigures after = CurrentProcessFigures();
    EXPECT_EQ(after.threads, before.threads);
    const long long grown =
        static_cast<long long>(after.privateBytes) - static_cast<long long>(before.privateBytes);
    EXPECT_LT(grown, 1024 * 1024);
    std::printf(
        "[ figures  ] %s: session %lld ms; private memory %+lld bytes (%zu before); "
        "threads %d before, %d after\n",
        c.name, static_cast<long long>(took.count()), grown, before.privateBytes, before.threads,
        after.threads);

    ExpectHealthySession();
}

INSTANTIATE_TEST_SUITE_P(All, HostileSmtpPeer, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
