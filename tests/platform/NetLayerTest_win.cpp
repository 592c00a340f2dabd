// The network layer on its own, against servers inside the test process on 127.0.0.1: the
// bounded call ends with its bound whatever its work waits on, closes the connection it owned
// and leaves no thread; Winsock is started once for all its users and ended by the last.
#include "platform/Net_win.h"

#include "tests/support/ProcessFigures_win.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How many starts of the socket library this process holds; takes them all back.
int DrainSocketLibrary() {
    int held = 0;
    while (::WSACleanup() == 0) ++held;
    return held;
}

int ThreadsSettledTo(int target) {
    const Clock::time_point start = Clock::now();
    int threads = CurrentProcessFigures().threads;
    while (threads > target && SecondsSince(start) < 2.0) {
        ::Sleep(50);
        threads = CurrentProcessFigures().threads;
    }
    return threads;
}

TEST(NetLayer, ABoundedCallEndsAtItsBoundClosesItsConnectionAndLeavesNoThread) {
    for (CServerScript::Mode mode :
         {CServerScript::Mode::NeverAnswer, CServerScript::Mode::OneByteASecond}) {
        CServerScript script;
        script.mode = mode;
        CScriptedTcpServer server(script);
        ASSERT_TRUE(server.Start());
        // What the libraries start on their first use stays: counted from after one call.
        EXPECT_TRUE(CallWithin(5000, [&](CNetConnection& connection) {
            EXPECT_EQ(connection.Connect(L"127.0.0.1", server.Port(), 1000),
                      CNetConnection::Opened::kConnected);
        }));
        ::Sleep(200);
        const int threadsBefore = CurrentProcessFigures().threads;
        bool connected = false;
        std::string received;
        const Clock::time_point start = Clock::now();
        // Reads until the peer closes, which neither server does.
        const bool inTime = CallWithin(1500, [&](CNetConnection& connection) {
            connected = connection.Connect(L"127.0.0.1", server.Port(), 1000) ==
                        CNetConnection::Opened::kConnected;
            std::string data;
            while (connected && connection.Receive(data, 1) && !data.empty()) received += data;
        });
        const double seconds = SecondsSince(start);
        EXPECT_FALSE(inTime);
        EXPECT_TRUE(connected);
        EXPECT_GE(seconds, 1.4);
        EXPECT_LT(seconds, 2.5);
        EXPECT_TRUE(server.WaitForClientClose(1, std::chrono::milliseconds(1000)))
            << "the connection outlived its call";
        EXPECT_LE(ThreadsSettledTo(threadsBefore), threadsBefore);
        if (mode == CServerScript::Mode::OneByteASecond) EXPECT_LE(received.size(), 3u);
    }
}

TEST(NetLayer, ACallThatEndsInTimeSaysSoAndUsesTheCallersVariables) {
    CScriptedTcpServer server;
    ASSERT_TRUE(server.Start());
    std::string greeting;
    EXPECT_TRUE(CallWithin(5000, [&](CNetConnection& connection) {
        ASSERT_EQ(connection.Connect(L"127.0.0.1", server.Port(), 1000),
                  CNetConnection::Opened::kConnected);
        while (greeting.find("\r\n") == std::string::npos) {
            std::string data;
            if (!connection.Receive(data, 64) || data.empty()) return;
            greeting += data;
        }
        EXPECT_TRUE(connection.Send("QUIT\r\n"));
    }));
    EXPECT_EQ(greeting, "220 127.0.0.1 ESMTP scripted\r\n");
}

TEST(NetLayer, NothingToConnectToIsToldApart) {
    EXPECT_TRUE(CallWithin(5000, [](CNetConnection& connection) {
        EXPECT_EQ(connection.Connect(L"no-such-host.invalid", 80, 1000),
                  CNetConnection::Opened::kNotResolved);
    }));
    // A port nobody listens on: taken from a listener that is then closed.
    uint16_t port = 0;
    {
        CScriptedTcpServer gone;
        ASSERT_TRUE(gone.Start());
        port = gone.Port();
    }
    EXPECT_TRUE(CallWithin(5000, [port](CNetConnection& connection) {
        EXPECT_EQ(connection.Connect(L"127.0.0.1", port, 1000), CNetConnection::Opened::kRefused);
    }));
}

TEST(NetLayer, WinsockIsStartedOnceForAllItsUsersAndEndedByTheLast) {
    // The system's own libraries may hold starts from their load; they are kept in every count.
    const int systemHolds = DrainSocketLibrary();
    WSADATA data;
    for (int i = 0; i < systemHolds; ++i) ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    {
        const CWinsockUse first;
        ASSERT_TRUE(first.Started());
        {
            const CWinsockUse second;
            EXPECT_TRUE(second.Started());
            // Two users, one start of the library.
            EXPECT_FALSE(ResolveHost(L"::1", 22, 1000).empty());
        }
        // The first user still has it after the second has gone.
        EXPECT_FALSE(ResolveHost(L"127.0.0.1", 22, 1000).empty());
        const int held = DrainSocketLibrary();
        EXPECT_EQ(held, systemHolds + 1);
        for (int i = 0; i < held; ++i) ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    EXPECT_EQ(DrainSocketLibrary(), systemHolds);
    for (int i = 0; i < systemHolds; ++i) ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
}

}  // namespace
