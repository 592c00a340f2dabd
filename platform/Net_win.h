#pragma once
// The program's one way onto the network over Winsock: the library's start, a name look-up,
// a connect over every address of a name, and a call that owns its connection and ends with
// its bound. The TCP check, Kestping's look-up, the mail's connection, the sign-in's redirect
// listener and the token exchange all stand on it; WinINet's sessions (the HTTP probe) are in
// InternetSession_win.h, TLS over a connection in TlsChannel_win.h.
//
// Every wait here has a bound. Nothing of a call is left running once it returns, with one
// exception that the system forces: a name look-up cannot be stopped, so one that outruns its
// bound is left to finish on its own thread (the resolver's own time-outs end it) and gives
// nothing.
#include "platform/Handles_win.h"
#include "platform/TlsChannel_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Winsock for as long as it lives. The first user in the process starts the library and the
// last one ends it, so no user's end takes it from another that is still at work.
class CWinsockUse {
public:
    CWinsockUse();
    ~CWinsockUse();
    CWinsockUse(const CWinsockUse&) = delete;
    CWinsockUse& operator=(const CWinsockUse&) = delete;
    bool Started() const { return m_started; }

private:
    bool m_started = false;
};

struct CNetAddress {
    sockaddr_storage address = {};
    int length = 0;
    int Family() const { return address.ss_family; }
};

// The addresses of `host` for `port`, IPv4 and IPv6 in the resolver's order, within `boundMs`;
// none when the name gives none or its look-up takes longer. A numeric address (IPv6 without
// brackets) needs no look-up. Starts Winsock for itself.
std::vector<CNetAddress> ResolveHost(const std::wstring& host, uint16_t port, DWORD boundMs);

enum class NetConnectOutcome {
    kConnected,  // one of the addresses accepted the connection
    kRefused,    // every address refused it, or could not be reached at all
    kNoAnswer,   // the bound ran out before an address answered
};

// Connects to each address in turn until one accepts, all within `boundMs`. Each address gets
// an equal share of what is left of the bound, so one that never answers leaves time for those
// after it, and one that refuses at once leaves them more. On kConnected `connected` holds the
// socket, in blocking mode unless `blocking` is false (it connected without blocking). Winsock
// must be started.
NetConnectOutcome ConnectAny(const std::vector<CNetAddress>& addresses, DWORD boundMs,
                             CSocket& connected, bool blocking = true);

// The connection of one bounded call (CallWithin): every send and receive waits at most until
// the call's deadline, so the worker that owns it cannot outlive the bound by more than a
// system call; and at the bound the caller shuts it down, which ends any call in progress.
class CNetConnection : public ITlsTransport {
public:
    enum class Opened { kConnected, kNotResolved, kRefused, kNoAnswer, kNoSockets };

    explicit CNetConnection(ULONGLONG deadline) : m_deadline(deadline) {}
    ~CNetConnection() override { Close(); }
    CNetConnection(const CNetConnection&) = delete;
    CNetConnection& operator=(const CNetConnection&) = delete;

    // Looks `host` up and connects to one of its addresses, within `connectBoundMs` for each
    // and within the deadline. One connection per object.
    Opened Connect(const std::wstring& host, uint16_t port, DWORD connectBoundMs);
    // All of `bytes`, or false.
    bool Send(const char* bytes, size_t size);
    bool Send(const std::string& bytes) override { return Send(bytes.data(), bytes.size()); }
    // One receive of at most `maxBytes`. False for an error, the deadline or a stop; true with
    // empty `data` when the peer closed.
    bool Receive(std::string& data, size_t maxBytes) override;
    void Close();

    ULONGLONG Deadline() const { return m_deadline; }
    // Milliseconds to the deadline, 0 once it has passed.
    DWORD MillisecondsLeft() const;
    // From the caller at the bound: the connection is shut down both ways, which ends a send
    // or receive in progress and lets the peer see the end. The socket itself is closed by its
    // owner, so that no other socket can take its number while the worker still holds it.
    void Stop();
    bool Stopped() const { return m_stopped.load(); }

private:
    // Waits until the socket can be read (or written) or the deadline; false at the deadline,
    // on a stop or an error.
    bool WaitFor(bool write);

    CWinsockUse m_winsock;
    const ULONGLONG m_deadline;  // GetTickCount64
    std::atomic<bool> m_stopped{false};
    std::mutex m_lock;  // the socket's handle between its owner and Stop
    CSocket m_socket;
};

// Runs `work` on a worker thread that owns a connection, and returns when the work has ended or
// at `boundMs`, whichever comes first: at the bound the connection is stopped and the worker,
// its calls ended, is joined. Nothing of the call runs on after it returns, so `work` may use
// the caller's variables. True when the work ended within the bound; false when it ended with
// the bound (stopped, or its own last wait ran to the deadline), or when no thread could be
// had (then `work` never ran).
bool CallWithin(DWORD boundMs, const std::function<void(CNetConnection&)>& work);
