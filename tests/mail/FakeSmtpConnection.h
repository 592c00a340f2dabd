#pragma once
// A connection that talks to no one: it answers reads from a list and writes every call
// into one shared trace, so a test sees the whole order of a session, pauses included. The
// trace names the parts of a connect and a close: "start" (the socket library), "socket",
// "connect host:port"; "close" (only of a socket that was had), "release" (only of a started
// library). Every mail is stamped with one fixed moment and host, its identifier one step on
// for each mail, and its body converted with the tests' small code page 932 table.
#include "mail/SendMail.h"
#include "tests/mail/TinyCp932Table.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

struct CFakeSmtpWorld {
    // Behaviour.
    bool startFails = false;
    bool socketFails = false;
    ISmtpConnection::ConnectResult connectResult = ISmtpConnection::ConnectResult::Connected;
    bool hostNameFails = false;
    std::string hostName = "testhost";
    int failingReceive = 0;  // 1-based number of the receive that fails; 0 none
    // Answers in order; then those of a server that takes everything: kUserPrompt to AUTH
    // LOGIN, kPasswordPrompt to the line after it, kDefaultReply to anything else.
    std::deque<std::string> replies;
    static constexpr const char* kDefaultReply = "250 Ok\r\n";
    static constexpr const char* kUserPrompt = "334 VXNlcm5hbWU6\r\n";
    static constexpr const char* kPasswordPrompt = "334 UGFzc3dvcmQ6\r\n";
    ISmtpConnection::TlsResult tlsResult = ISmtpConnection::TlsResult::Established;
    uint64_t millisecondsPerReceive = 0;  // how far the clock moves with each receive
    CMailStamp stamp = FixedStamp();      // each mail's; its host is hostName

    // Record.
    std::vector<std::string> trace;
    std::vector<std::string> sentLines;  // each send, as sent
    std::string output;
    int connections = 0;
    int receives = 0;
    int pauses = 0;
    int stamps = 0;  // mails stamped
    uint64_t now = 0;

    CMailSeams Seams();

    // Thu, 24 Dec 2026 20:31:05 +0900, "<1dd73a1b2c3d4e5.0123456789abcdef@...>".
    static CMailStamp FixedStamp() {
        CMailStamp fixed;
        fixed.date.year = 2026;
        fixed.date.month = 12;
        fixed.date.day = 24;
        fixed.date.hour = 20;
        fixed.date.minute = 31;
        fixed.date.second = 5;
        fixed.date.utcOffsetMinutes = 540;
        fixed.idTime = 0x1dd73a1b2c3d4e5ULL;
        fixed.idRandom = 0x0123456789abcdefULL;
        return fixed;
    }
};

class CFakeSmtpConnection : public ISmtpConnection {
public:
    explicit CFakeSmtpConnection(CFakeSmtpWorld& world) : m_world(world) {}

    ConnectResult Connect(const std::string& host, uint16_t port) override {
        m_world.trace.push_back("start");
        if (m_world.startFails) return ConnectResult::Failed;
        m_started = true;
        m_world.trace.push_back("socket");
        if (m_world.socketFails) return ConnectResult::Failed;
        m_socketOpen = true;
        m_world.trace.push_back("connect " + host + ":" + std::to_string(port));
        return m_world.connectResult;
    }
    void Close() override {
        if (m_socketOpen) m_world.trace.push_back("close");
        if (m_started) m_world.trace.push_back("release");
        m_socketOpen = false;
        m_started = false;
    }
    bool LocalHostName(std::string& name) override {
        m_world.trace.push_back("hostname");
        if (m_world.hostNameFails) return false;
        name = m_world.hostName;
        return true;
    }
    void Send(const std::string& bytes) override {
        m_world.trace.push_back("send " + bytes);
        m_world.sentLines.push_back(bytes);
    }
    bool Receive(std::string& data, size_t maxBytes) override {
        m_world.trace.push_back("receive");
        m_world.now += m_world.millisecondsPerReceive;
        if (++m_world.receives == m_world.failingReceive) return false;
        if (m_world.replies.empty()) {
            const std::vector<std::string>& sent = m_world.sentLines;
            const size_t count = sent.size();
            data = count >= 1 && sent[count - 1] == "AUTH LOGIN\r\n" ? CFakeSmtpWorld::kUserPrompt
                   : count >= 2 && sent[count - 2] == "AUTH LOGIN\r\n"
                       ? CFakeSmtpWorld::kPasswordPrompt
                       : CFakeSmtpWorld::kDefaultReply;
        } else {
            data = m_world.replies.front().substr(0, maxBytes);
            m_world.replies.pop_front();
        }
        return true;
    }

    TlsResult StartTls(const std::string& serverName) override {
        m_world.trace.push_back("starttls " + serverName);
        return m_world.tlsResult;
    }

private:
    CFakeSmtpWorld& m_world;
    bool m_started = false;
    bool m_socketOpen = false;
};

inline CMailSeams CFakeSmtpWorld::Seams() {
    CMailSeams seams;
    seams.openConnection = [this]() -> std::unique_ptr<ISmtpConnection> {
        ++connections;
        return std::make_unique<CFakeSmtpConnection>(*this);
    };
    seams.pause = [this](unsigned milliseconds) {
        ++pauses;
        trace.push_back("pause " + std::to_string(milliseconds));
    };
    seams.writeOutput = [this](const std::string& text) { output += text; };
    seams.clock = [this]() { return now; };
    seams.stamp = [this]() {
        CMailStamp next = stamp;
        next.idTime += static_cast<uint64_t>(stamps++);
        next.localHost = hostName;
        return next;
    };
    seams.toUtf8 = TinyUtf8FromCp932;
    return seams;
}
