/*
 * Gives tests a scripted peer on the loopback address, a listener that fills its own queue, and a
 * capture of the standard output handle. The server runs one thread, which waits on its sockets
 * with select, accepts, cuts what arrives into lines, asks the connection's own reply function for
 * each answer and sends it. The test's thread and the server's thread share the records and the
 * stop flag under m_mutex, while the client list belongs to the server's thread. Records outlive
 * their connections, so a test can read them during or after the dialogue.
 */
#include "tests/support/ScriptedTcpServer_win.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// A text shorter than the prefix does not match. The casts are needed because toupper is undefined
// for negative char values, which bytes above 0x7F can be.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) !=
                                    std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// A listening socket on 127.0.0.1 at a port the system picks, with `backlog` as its queue.
SOCKET ListenOnLoopback(int backlog, uint16_t* port) {
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    // getsockname has to follow bind, since the port is 0 until the system has picked one. *port
    // is written only on success.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(listener);
        return INVALID_SOCKET;
    }
    *port = ::ntohs(address.sin_port);
    return listener;
}

}  // namespace

// Builds a small state machine that moves on the client's lines alone, whatever text the replies
// hold. After "AUTH LOGIN" the next two lines are taken as credentials without being looked at, so
// even "QUIT" would get `user` or `password` there; the line after them is read as a command
// again.
ScriptedReply SmtpReplyScript(CSmtpReplies replies) {
    enum class State { Command, User, Password, Message };
    // The state is held by value: each connection's copy starts from Command.
    return [replies, state = State::Command](const std::string& line) mutable -> std::string {
        switch (state) {
        case State::User:
            state = State::Password;
            return replies.user;
        case State::Password:
            state = State::Command;
            return replies.password;
        case State::Message:
            // Only a line that is exactly "." ends the message; a dot-stuffed ".." still belongs
            // to it.
            if (line == ".") {
                state = State::Command;
                return replies.endOfData;
            }
            return std::string();
        case State::Command:
            break;
        }
        if (StartsWithNoCase(line, "EHLO") || StartsWithNoCase(line, "HELO")) return replies.ehlo;
        if (StartsWithNoCase(line, "AUTH LOGIN")) {
            state = State::User;
            return replies.authLogin;
        }
        if (StartsWithNoCase(line, "MAIL FROM:")) return replies.mailFrom;
        if (StartsWithNoCase(line, "RCPT TO:")) return replies.rcptTo;
        if (StartsWithNoCase(line, "DATA")) {
            state = State::Message;
            return replies.data;
        }
        if (StartsWithNoCase(line, "QUIT")) return replies.quit;
        if (StartsWithNoCase(line, "STARTTLS")) return replies.startTls;
        return replies.unknown;
    };
}

CScriptedTcpServer::CScriptedTcpServer(CServerScript script, std::chrono::milliseconds lifetime)
    : m_script(std::move(script)), m_lifetime(lifetime) {
    WSADATA data;
    // Winsock counts startups per process, so each successful one needs its own WSACleanup; the
    // flag keeps a failed one from being undone.
    m_libraryStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CScriptedTcpServer::~CScriptedTcpServer() {
    // The thread has to be joined before WSACleanup, as it still uses sockets until then.
    Stop();
    if (m_libraryStarted) ::WSACleanup();
}

bool CScriptedTcpServer::Start() {
    // A second Start is refused until Stop has run, even if the lifetime has ended the thread:
    // that thread is still joinable, and assigning over it would terminate the process.
    if (!m_libraryStarted || m_listener != INVALID_SOCKET) return false;
    m_listener = ListenOnLoopback(8, &m_port);
    if (m_listener == INVALID_SOCKET) return false;
    // Set before the thread exists, so Serve can read it without the lock.
    m_deadline = std::chrono::steady_clock::now() + m_lifetime;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CScriptedTcpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // Joined without holding m_mutex, because Serve takes it in every round and would otherwise
    // deadlock. The listener is closed only afterwards, since the thread selects on it.
    if (m_thread.joinable()) m_thread.join();
    // The thread has closed its clients; the listener is ours.
    if (m_listener != INVALID_SOCKET) {
        ::closesocket(m_listener);
        m_listener = INVALID_SOCKET;
    }
    // Wakes tests in WaitForClientClose, whose condition also looks at m_stop.
    m_changed.notify_all();
}

// Each round checks the stop flag and the deadline, waits at most one tick, then accepts, pushes
// and reads. Past the deadline the clients are closed, but the listener stays open until Stop.
void CScriptedTcpServer::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) break;

        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(m_listener, &readable);
        for (const CClient& client : m_clients) {
            FD_SET(client.socket, &readable);
            // Asked for in a flood only: an idle socket is nearly always writable, so select would
            // return at once and the loop would spin.
            if (m_script.mode == CServerScript::Mode::Flood) FD_SET(client.socket, &writable);
        }
        timeval tick = {0, 50 * 1000};  // how soon Stop and a slow byte's time are noticed
        const int ready = ::select(0, &readable, &writable, nullptr, &tick);
        if (ready < 0) continue;
        // After a timeout no socket may pass for ready, yet the loop below still has to run so
        // that slow bytes go out when due.
        if (ready == 0) {
            FD_ZERO(&readable);
            FD_ZERO(&writable);
        }

        // Accepting comes before any client is closed, so the new socket cannot reuse a handle
        // value still marked in these sets. It is first read in the next round.
        if (FD_ISSET(m_listener, &readable)) Accept();
        // The index moves on only when the client stays; after an erase the next client has slid
        // into the same place.
        for (size_t i = 0; i < m_clients.size();) {
            Push(m_clients[i], FD_ISSET(m_clients[i].socket, &writable) != 0);
            if (FD_ISSET(m_clients[i].socket, &readable) && !Read(m_clients[i])) {
                ::closesocket(m_clients[i].socket);
                m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    for (CClient& client : m_clients) ::closesocket(client.socket);
    m_clients.clear();
}

void CScriptedTcpServer::Accept() {
    const SOCKET socket = ::accept(m_listener, nullptr, nullptr);
    // An fd_set holds FD_SETSIZE sockets and the listener takes one place, so with Winsock's
    // default of 64 at most 63 clients are served. A connection beyond that is closed and gets no
    // record.
    if (socket == INVALID_SOCKET || m_clients.size() >= FD_SETSIZE - 1) {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        return;
    }
    CClient client;
    client.socket = socket;
    // A fresh copy of a stateful script for this connection.
    client.reply = m_script.reply;
    // Due at once, so the first slow byte goes out without a second's delay.
    client.nextByte = std::chrono::steady_clock::now();
    if (m_script.mode == CServerScript::Mode::Flood) {
        // A flood goes as fast as the client takes it and never blocks the server's thread.
        u_long nonBlocking = 1;
        ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    }
    {
        // The client keeps an index rather than a pointer, because the vector may move its records
        // as it grows. Records are never removed, so the index stays valid.
        std::lock_guard<std::mutex> lock(m_mutex);
        client.record = m_records.size();
        m_records.emplace_back();
    }
    m_changed.notify_all();
    if (m_script.mode == CServerScript::Mode::Answer ||
        m_script.mode == CServerScript::Mode::CloseAfterGreeting ||
        m_script.mode == CServerScript::Mode::OneByteASecond)
        SendTo(client, m_script.greeting);
    // Only the sending half is shut, so the client stays in the list and Read goes on recording
    // it.
    if (m_script.mode == CServerScript::Mode::CloseAfterGreeting) ::shutdown(socket, SD_SEND);
    m_clients.push_back(std::move(client));
}

bool CScriptedTcpServer::Read(CClient& client) {
    char buffer[4096];
    const int got = ::recv(client.socket, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as
    // closed by the client.
    if (got <= 0) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_records[client.record].closedByClient = true;
        }
        m_changed.notify_all();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records[client.record].received.append(buffer, static_cast<size_t>(got));
    }
    m_changed.notify_all();
    client.pending.append(buffer, static_cast<size_t>(got));
    size_t end;
    // One recv may bring several lines or part of one: "EHLO a\r\nQU" yields the line "EHLO a" and
    // leaves "QU" pending until its end arrives. Modes that do not answer still consume their
    // lines.
    while ((end = client.pending.find("\r\n")) != std::string::npos) {
        const std::string line = client.pending.substr(0, end);
        client.pending.erase(0, end + 2);
        const bool answers = m_script.mode == CServerScript::Mode::Answer ||
                             m_script.mode == CServerScript::Mode::OneByteASecond;
        if (answers && client.reply) SendTo(client, client.reply(line));
    }
    return true;
}

void CScriptedTcpServer::SendTo(CClient& client, const std::string& bytes) {
    if (bytes.empty()) return;
    if (m_script.mode == CServerScript::Mode::OneByteASecond) {
        client.unsent += bytes;
        Push(client, false);
        return;
    }
    ::send(client.socket, bytes.data(), static_cast<int>(bytes.size()), 0);
    Record(client, bytes.data(), bytes.size());
}

void CScriptedTcpServer::Push(CClient& client, bool writable) {
    if (m_script.mode == CServerScript::Mode::Flood && writable) {
        static const std::string kChunk(16 * 1024, 'x');
        const int sent = ::send(client.socket, kChunk.data(), static_cast<int>(kChunk.size()), 0);
        if (sent > 0) Record(client, kChunk.data(), static_cast<size_t>(sent));
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_script.mode == CServerScript::Mode::OneByteASecond && !client.unsent.empty() &&
        now >= client.nextByte) {
        if (::send(client.socket, client.unsent.data(), 1, 0) == 1)
            Record(client, client.unsent.data(), 1);
        client.unsent.erase(0, 1);
        // Counted from now, not from the time the byte was due, so a late round is never made up
        // by bytes in quick succession.
        client.nextByte = now + std::chrono::seconds(1);
    }
}

// In a flood `sent` never exceeds the limit, so the subtraction cannot wrap. If 10000 bytes go out
// and then 16384, the second call keeps 6384 of them, while sentCount reaches 26384.
void CScriptedTcpServer::Record(CClient& client, const char* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CRecord& record = m_records[client.record];
    record.sentCount += count;
    // A flood is kept only as far as a test needs it.
    const size_t keep = m_script.mode == CServerScript::Mode::Flood
                            ? std::min(count, kFloodRecordLimit - record.sent.size())
                            : count;
    record.sent.append(bytes, keep);
}

uint64_t CScriptedTcpServer::SentByteCount(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_records.size() ? m_records[index].sentCount : 0;
}

size_t CScriptedTcpServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

std::string CScriptedTcpServer::Received(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_records.size() ? m_records[index].received : std::string();
}

std::string CScriptedTcpServer::Sent(size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_records.size() ? m_records[index].sent : std::string();
}

std::string CScriptedTcpServer::AllReceived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const CRecord& record : m_records) all += record.received;
    return all;
}

bool CScriptedTcpServer::WaitForClientClose(size_t index, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The connection need not exist yet when the wait begins. Stop ends the wait early, and the
    // state is checked again so that the result is true only if the client had really closed.
    return m_changed.wait_for(
               lock, timeout,
               [&] {
                   return m_stop || (index < m_records.size() && m_records[index].closedByClient);
               }) &&
           index < m_records.size() && m_records[index].closedByClient;
}

CFullListenQueue::CFullListenQueue() {
    WSADATA data;
    m_libraryStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CFullListenQueue::~CFullListenQueue() {
    for (const SOCKET filler : m_fillers) ::closesocket(filler);
    if (m_listener != INVALID_SOCKET) ::closesocket(m_listener);
    if (m_libraryStarted) ::WSACleanup();
}

// Connects fillers one at a time: one that is taken leads to the next, and one unanswered for half
// a second shows the queue is full. If the first is taken and the second is not, FillerCount is 2.
bool CFullListenQueue::Start() {
    if (!m_libraryStarted || m_listener != INVALID_SOCKET) return false;
    m_listener = ListenOnLoopback(0, &m_port);
    if (m_listener == INVALID_SOCKET) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    address.sin_port = ::htons(m_port);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (filler == INVALID_SOCKET) return false;
        // Stored before connecting, so the destructor closes it however the attempt ends; the
        // unanswered one stays pending as well.
        m_fillers.push_back(filler);
        u_long nonBlocking = 1;
        ::ioctlsocket(filler, FIONBIO, &nonBlocking);
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            continue;
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(filler, &writable);
        // Winsock reports a failed non-blocking connect in the exception set, not in the writable
        // one.
        FD_SET(filler, &failed);
        timeval wait = {0, 500 * 1000};  // a loopback connect that is taken takes microseconds
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) return true;  // unanswered: the queue is full
        if (ready < 0 || FD_ISSET(filler, &failed)) return false;
    }
    return false;
}

// If a step fails, m_file stays invalid, the output handle is left alone and Finish returns empty
// text.
CStandardOutputCapture::CStandardOutputCapture() {
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    if (::GetTempPathA(MAX_PATH, folder) == 0 || ::GetTempFileNameA(folder, "out", 0, path) == 0)
        return;
    m_path = path;
    // Read access is needed because Finish reads the text back through this same handle.
    m_file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return;
    m_previous = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, m_file);
}

CStandardOutputCapture::~CStandardOutputCapture() { Finish(); }

// Restores the old handle first so that new output no longer reaches the file, then rewinds, as
// writing left the file pointer at the end. The file is closed before deletion because it was
// opened without delete sharing. A second call, such as the destructor's, returns empty text.
std::string CStandardOutputCapture::Finish() {
    std::string text;
    if (m_finished) return text;
    m_finished = true;
    if (m_file == INVALID_HANDLE_VALUE) return text;
    ::SetStdHandle(STD_OUTPUT_HANDLE, m_previous);
    ::SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(m_file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    ::DeleteFileA(m_path.c_str());
    return text;
}
