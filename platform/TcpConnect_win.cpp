/*
 * Resolves a host and tries its addresses one after another on non-blocking sockets, with all the
 * waiting charged to one bound in milliseconds. TcpConnect starts Winsock, resolves the name, and
 * passes the time still left to TcpConnectAny, which divides it among the addresses. A name
 * look-up runs on a detached thread and shares a reference-counted record with its caller, so
 * either side may leave first.
 */
#include "platform/TcpConnect_win.h"

#include "platform/Handles_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// What a look-up on its own thread hands back; whoever leaves last frees it.
struct CLookup {
    // Guards done and addresses, which the look-up thread writes and the waiting caller reads.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<CTcpAddress> addresses;
};

std::vector<CTcpAddress> AddressesOf(const ADDRINFOW* list) {
    std::vector<CTcpAddress> addresses;
    for (const ADDRINFOW* at = list; at; at = at->ai_next) {
        // The length test keeps the copy below inside sockaddr_storage.
        if ((at->ai_family != AF_INET && at->ai_family != AF_INET6) ||
            at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        CTcpAddress address;
        std::memcpy(&address.address, at->ai_addr, at->ai_addrlen);
        address.length = static_cast<int>(at->ai_addrlen);
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<CTcpAddress> LookUp(const std::wstring& host, uint16_t port, int flags) {
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    ADDRINFOW* list = nullptr;
    if (::GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &list) != 0) return {};
    std::vector<CTcpAddress> addresses = AddressesOf(list);
    ::FreeAddrInfoW(list);
    return addresses;
}

ULONGLONG Now() { return ::GetTickCount64(); }

enum class Attempt { kAccepted, kRefused, kNoAnswer };

Attempt ConnectOne(const CTcpAddress& address, DWORD boundMs) {
    CSocket socket(::socket(address.address.ss_family, SOCK_STREAM, IPPROTO_TCP));
    if (!socket) return Attempt::kRefused;
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket.Get(), FIONBIO, &nonBlocking) != 0) return Attempt::kRefused;
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.address),
                  address.length) == 0)
        return Attempt::kAccepted;
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect still under way; any other
    // error is final.
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return Attempt::kRefused;
    // On Windows, select reports a completed connect in the write set and a failed one in the
    // except set, so both must be watched.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.Get(), &writable);
    FD_SET(socket.Get(), &failed);
    timeval wait;
    // The bound is split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    wait.tv_sec = static_cast<long>(boundMs / 1000);
    wait.tv_usec = static_cast<long>(boundMs % 1000 * 1000);
    const int ready = ::select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0) return Attempt::kNoAnswer;
    if (ready < 0 || FD_ISSET(socket.Get(), &failed)) return Attempt::kRefused;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
            0 ||
        error != 0)
        return Attempt::kRefused;
    return Attempt::kAccepted;  // closed at once: nothing is sent
}

}  // namespace

CWinsockUse::CWinsockUse() {
    WSADATA data;
    m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CWinsockUse::~CWinsockUse() {
    // WSACleanup must match a successful WSAStartup; an unmatched one would take away a start that
    // belongs to someone else.
    if (m_started) ::WSACleanup();
}

std::vector<CTcpAddress> ResolveTcpHost(const std::wstring& host, uint16_t port, DWORD boundMs) {
    if (host.empty()) return {};
    // AI_NUMERICHOST only parses the text and asks no name server, so this call can run on the
    // caller's thread without a bound.
    std::vector<CTcpAddress> numeric = LookUp(host, port, AI_NUMERICHOST);
    if (!numeric.empty()) return numeric;

    // A name may wait on a resolver that does not answer; that wait is not ours to sit out.
    auto lookup = std::make_shared<CLookup>();
    try {
        // Everything is captured by value, because the thread may outlive this call and its
        // arguments.
        std::thread([lookup, host, port] {
            // Winsock counts its starts. The thread holds one of its own, since the caller's may
            // have ended while the look-up still runs.
            const CWinsockUse winsock;
            std::vector<CTcpAddress> addresses =
                winsock.Started() ? LookUp(host, port, 0) : std::vector<CTcpAddress>();
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->addresses = std::move(addresses);
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread to be had: no look-up either
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers a look-up that finished before the wait began, as well as spurious
    // wake-ups.
    if (!lookup->finished.wait_for(lock, std::chrono::milliseconds(boundMs),
                                   [&] { return lookup->done; }))
        return {};
    return std::move(lookup->addresses);
}

TcpConnectOutcome TcpConnectAny(const std::vector<CTcpAddress>& addresses, DWORD boundMs) {
    const ULONGLONG deadline = Now() + boundMs;
    // One silent address decides the outcome when none accepts: silence plus refusals gives
    // kNoAnswer, refusals alone give kRefused. An empty list also ends as kRefused.
    bool timedOut = false;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const ULONGLONG now = Now();
        if (now >= deadline) return TcpConnectOutcome::kNoAnswer;
        // With 9000 ms left and three addresses the first gets 3000 ms; if it refuses at once, the
        // second gets about 4500. The share can round down to 0 when addresses outnumber the
        // milliseconds left, hence the minimum of 1 below.
        const ULONGLONG share = (deadline - now) / (addresses.size() - i);
        switch (ConnectOne(addresses[i], static_cast<DWORD>(std::max<ULONGLONG>(share, 1)))) {
        case Attempt::kAccepted:
            return TcpConnectOutcome::kAccepted;
        case Attempt::kNoAnswer:
            timedOut = true;
            break;
        case Attempt::kRefused:
            break;
        }
    }
    return timedOut ? TcpConnectOutcome::kNoAnswer : TcpConnectOutcome::kRefused;
}

TcpConnectOutcome TcpConnect(const std::wstring& host, uint16_t port, DWORD boundMs) {
    const CWinsockUse winsock;
    if (!winsock.Started()) return TcpConnectOutcome::kNoSockets;
    const ULONGLONG start = Now();
    const std::vector<CTcpAddress> addresses = ResolveTcpHost(host, port, boundMs);
    if (addresses.empty()) return TcpConnectOutcome::kNotResolved;
    const ULONGLONG spent = Now() - start;
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (spent >= boundMs) return TcpConnectOutcome::kNoAnswer;
    return TcpConnectAny(addresses, static_cast<DWORD>(boundMs - spent));
}
