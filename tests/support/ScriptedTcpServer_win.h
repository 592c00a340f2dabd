#pragma once
// A TCP server inside the test process, on 127.0.0.1 at a port the system picks. It sends a
// greeting, answers each line received (CR LF ended) from a script, and records every byte
// in both directions per connection, so a test can check a client's dialogue to the byte.
// Its thread ends on Stop, on destruction, or at the latest when its lifetime runs out.
#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// This machine's name, as a client's EHLO line carries it: fully qualified when the computer
// has a domain, its host name otherwise.
inline std::string LocalHostName() {
    char full[256] = {};
    DWORD size = sizeof full;
    if (::GetComputerNameExA(ComputerNameDnsFullyQualified, full, &size) &&
        std::string(full, size).find('.') != std::string::npos)
        return std::string(full, size);
    char name[1024] = {};
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::string();
    ::gethostname(name, sizeof name - 1);
    ::WSACleanup();
    return name;
}

// The answer to one received line (given without its CR LF); empty text answers nothing.
// The server copies the function for each connection, so state captured by value starts
// afresh with every connection.
using ScriptedReply = std::function<std::string(const std::string& line)>;

// What a plain SMTP server would answer, line by line. No reply is given to the lines of a
// message (after "DATA" up to "."); the answer to the line after "AUTH LOGIN" is `user`, to
// the one after that `password`.
struct CSmtpReplies {
    std::string ehlo = "250-127.0.0.1 scripted\r\n250 AUTH LOGIN\r\n";
    std::string authLogin = "334 VXNlcm5hbWU6\r\n";
    std::string user = "334 UGFzc3dvcmQ6\r\n";
    std::string password = "235 2.7.0 Authentication successful\r\n";
    std::string mailFrom = "250 2.1.0 Ok\r\n";
    std::string rcptTo = "250 2.1.5 Ok\r\n";
    std::string data = "354 End data with <CR><LF>.<CR><LF>\r\n";
    std::string endOfData = "250 2.0.0 Ok: queued\r\n";
    std::string quit = "221 2.0.0 Bye\r\n";
    std::string startTls = "220 2.0.0 Ready to start TLS\r\n";  // the TLS is the front's
    std::string unknown = "502 5.5.2 Error: command not recognized\r\n";
};
ScriptedReply SmtpReplyScript(CSmtpReplies replies = CSmtpReplies());

struct CServerScript {
    enum class Mode {
        Answer,              // greeting, then one answer per line
        CloseAfterGreeting,  // greeting, then the server's side is shut; it still records
        NeverAnswer,         // accepts and records, sends nothing at all
        Flood,               // sends bytes without a line end for as long as the client reads
        OneByteASecond,      // greeting and answers as in Answer, but one byte a second
    };
    Mode mode = Mode::Answer;
    std::string greeting = "220 127.0.0.1 ESMTP scripted\r\n";
    ScriptedReply reply = SmtpReplyScript();
};

class CScriptedTcpServer {
public:
    explicit CScriptedTcpServer(CServerScript script = CServerScript(),
                                std::chrono::milliseconds lifetime = std::chrono::minutes(2));
    ~CScriptedTcpServer();
    CScriptedTcpServer(const CScriptedTcpServer&) = delete;
    CScriptedTcpServer& operator=(const CScriptedTcpServer&) = delete;

    // Listens and starts serving; false if the port could not be opened.
    bool Start();
    // Ends the thread and every connection; safe to call more than once.
    void Stop();
    uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }

    size_t ConnectionCount() const;
    // Bytes of connection `index` (in order of acceptance), as received and as sent (of a
    // flood, its first kFloodRecordLimit bytes).
    std::string Received(size_t index) const;
    std::string Sent(size_t index) const;
    // Everything received over all connections, in order of acceptance.
    std::string AllReceived() const;
    // Everything sent over connection `index`, counted in full.
    uint64_t SentByteCount(size_t index) const;
    // Waits until the client has closed connection `index` (or reset it); false on timeout.
    bool WaitForClientClose(size_t index, std::chrono::milliseconds timeout) const;

    static constexpr size_t kFloodRecordLimit = 16 * 1024;

private:
    struct CRecord {
        std::string received;
        std::string sent;
        uint64_t sentCount = 0;
        bool closedByClient = false;
    };
    struct CClient {
        SOCKET socket;
        size_t record;
        std::string pending;
        ScriptedReply reply;
        std::string unsent;  // OneByteASecond: what is still to go, a byte at a time
        std::chrono::steady_clock::time_point nextByte;
    };

    void Serve();
    void Accept();
    // False when the client is done with.
    bool Read(CClient& client);
    void SendTo(CClient& client, const std::string& bytes);
    // As much of a flood as the client's socket takes now, and the next slow byte when due.
    void Push(CClient& client, bool writable);
    void Record(CClient& client, const char* bytes, size_t count);

    CServerScript m_script;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_lifetime;
    bool m_libraryStarted = false;
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::vector<CClient> m_clients;  // the server thread's own
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::vector<CRecord> m_records;
};

// A listener on 127.0.0.1 that never accepts, its queue filled by connections of its own, so
// that a further connect is never taken: while the accept queue is full, Linux (under Wine)
// drops the client's SYN and the client keeps retrying for about two minutes. Windows itself
// would refuse such a connect at once.
class CFullListenQueue {
public:
    CFullListenQueue();
    ~CFullListenQueue();
    CFullListenQueue(const CFullListenQueue&) = delete;
    CFullListenQueue& operator=(const CFullListenQueue&) = delete;

    // Listens with the shortest queue and connects to it until a connect stays unanswered;
    // false if the queue could not be seen full.
    bool Start();
    uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }
    size_t FillerCount() const { return m_fillers.size(); }

private:
    bool m_libraryStarted = false;
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::vector<SOCKET> m_fillers;
};

// Points the process's standard output handle at a temporary file for as long as it lives,
// so that what code writes there (WriteFile on STD_OUTPUT_HANDLE) can be read back. The C
// library's own stdout, which the test framework prints to, is not affected.
class CStandardOutputCapture {
public:
    CStandardOutputCapture();
    ~CStandardOutputCapture();
    CStandardOutputCapture(const CStandardOutputCapture&) = delete;
    CStandardOutputCapture& operator=(const CStandardOutputCapture&) = delete;

    // Puts the old handle back and gives everything written meanwhile.
    std::string Finish();

private:
    HANDLE m_previous = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_path;
    bool m_finished = false;
};
