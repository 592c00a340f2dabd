#include "platform/Net_win.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace {

ULONGLONG Now() { return ::GetTickCount64(); }

timeval TimevalOf(DWORD milliseconds) {
    timeval wait;
    wait.tv_sec = static_cast<long>(milliseconds / 1000);
    wait.tv_usec = static_cast<long>(milliseconds % 1000 * 1000);
    return wait;
}

// The process's users of Winsock; the library is started while there is one.
std::mutex g_winsockLock;
int g_winsockUsers = 0;

std::vector<CNetAddress> AddressesOf(const ADDRINFOW* list) {
    std::vector<CNetAddress> addresses;
    for (const ADDRINFOW* at = list; at; at = at->ai_next) {
        if ((at->ai_family != AF_INET && at->ai_family != AF_INET6) ||
            at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        CNetAddress address;
        std::memcpy(&address.address, at->ai_addr, at->ai_addrlen);
        address.length = static_cast<int>(at->ai_addrlen);
        addresses.push_back(address);
    }
    return addresses;
}

std::vector<CNetAddress> LookUp(const std::wstring& host, uint16_t port, int flags) {
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    ADDRINFOW* list = nullptr;
    if (::GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &list) != 0) return {};
    std::vector<CNetAddress> addresses = AddressesOf(list);
    ::FreeAddrInfoW(list);
    return addresses;
}

// What a look-up on its own thread hands back; whoever leaves last frees it.
struct CLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::wstring host;
    uint16_t port = 0;
    void* module = nullptr;  // the module of this code, held by the look-up's thread
    std::vector<CNetAddress> addresses;
};

void LookUpInto(const std::shared_ptr<CLookup>& lookup) {
    std::vector<CNetAddress> addresses;
    {
        // Given back before the result: a caller that counts the library's users finds this
        // thread's use gone once it has the addresses.
        const CWinsockUse ownUse;
        if (ownUse.Started()) addresses = LookUp(lookup->host, lookup->port, 0);
    }
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->addresses = std::move(addresses);
    lookup->done = true;
    lookup->finished.notify_all();
}

// A look-up left behind may still run when the module that started it is unloaded (Pellquin.dll
// in another program): the thread holds the module until it ends, and gives it back as it
// exits.
DWORD WINAPI LookUpThread(void* parameter) {
    HMODULE self = nullptr;
    {
        std::unique_ptr<std::shared_ptr<CLookup>> lookup(
            static_cast<std::shared_ptr<CLookup>*>(parameter));
        self = static_cast<HMODULE>((*lookup)->module);
        LookUpInto(*lookup);
    }
    ::FreeLibraryAndExitThread(self, 0);
    return 0;
}

enum class Attempt { kConnected, kRefused, kNoAnswer };

// One address within `boundMs`; the socket is blocking again when it connected, if asked.
Attempt ConnectOne(const CNetAddress& address, DWORD boundMs, bool blocking, CSocket& connected) {
    CSocket socket(::socket(address.address.ss_family, SOCK_STREAM, IPPROTO_TCP));
    if (!socket) return Attempt::kRefused;
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket.Get(), FIONBIO, &nonBlocking) != 0) return Attempt::kRefused;
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.address),
                  address.length) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return Attempt::kRefused;
        // Winsock tells a failed connect in the exception set, a made one in the write set.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket.Get(), &writable);
        FD_SET(socket.Get(), &failed);
        timeval wait = TimevalOf(boundMs);
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) return Attempt::kNoAnswer;
        if (ready < 0 || FD_ISSET(socket.Get(), &failed)) return Attempt::kRefused;
        int error = 0;
        int size = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                         &size) != 0 ||
            error != 0)
            return Attempt::kRefused;
    }
    u_long blockingMode = 0;
    if (blocking && ::ioctlsocket(socket.Get(), FIONBIO, &blockingMode) != 0)
        return Attempt::kRefused;
    connected = std::move(socket);
    return Attempt::kConnected;
}

}  // namespace

CWinsockUse::CWinsockUse() {
    std::lock_guard<std::mutex> lock(g_winsockLock);
    if (g_winsockUsers == 0) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    }
    ++g_winsockUsers;
    m_started = true;
}

CWinsockUse::~CWinsockUse() {
    if (!m_started) return;
    std::lock_guard<std::mutex> lock(g_winsockLock);
    if (--g_winsockUsers == 0) ::WSACleanup();
}

std::vector<CNetAddress> ResolveHost(const std::wstring& host, uint16_t port, DWORD boundMs) {
    if (host.empty()) return {};
    const CWinsockUse winsock;
    if (!winsock.Started()) return {};
    std::vector<CNetAddress> numeric = LookUp(host, port, AI_NUMERICHOST);
    if (!numeric.empty()) return numeric;

    // A name may wait on a resolver that does not answer, and nothing stops a look-up once it
    // runs: the wait is not ours to sit out, so it runs on a thread of its own, which keeps
    // Winsock and this module for itself and ends with the look-up.
    auto lookup = std::make_shared<CLookup>();
    lookup->host = host;
    lookup->port = port;
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&LookUpThread), &self))
        return {};
    lookup->module = self;
    // The thread's own reference, handed over once the thread is there.
    auto handed = std::make_unique<std::shared_ptr<CLookup>>(lookup);
    const CHandle thread(::CreateThread(nullptr, 0, LookUpThread, handed.get(), 0, nullptr));
    if (!thread) {
        ::FreeLibrary(self);
        return {};  // no thread to be had: no look-up either
    }
    handed.release();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->finished.wait_for(lock, std::chrono::milliseconds(boundMs),
                                   [&] { return lookup->done; }))
        return {};
    return std::move(lookup->addresses);
}

NetConnectOutcome ConnectAny(const std::vector<CNetAddress>& addresses, DWORD boundMs,
                             CSocket& connected, bool blocking) {
    connected.Close();
    const ULONGLONG deadline = Now() + boundMs;
    bool timedOut = false;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const ULONGLONG now = Now();
        if (now >= deadline) return NetConnectOutcome::kNoAnswer;
        const ULONGLONG share = (deadline - now) / (addresses.size() - i);
        switch (ConnectOne(addresses[i], static_cast<DWORD>(std::max<ULONGLONG>(share, 1)),
                           blocking, connected)) {
        case Attempt::kConnected:
            return NetConnectOutcome::kConnected;
        case Attempt::kNoAnswer:
            timedOut = true;
            break;
        case Attempt::kRefused:
            break;
        }
    }
    return timedOut ? NetConnectOutcome::kNoAnswer : NetConnectOutcome::kRefused;
}

DWORD CNetConnection::MillisecondsLeft() const {
    const ULONGLONG now = Now();
    return now >= m_deadline ? 0 : static_cast<DWORD>(m_deadline - now);
}

CNetConnection::Opened CNetConnection::Connect(const std::wstring& host, uint16_t port,
                                               DWORD connectBoundMs) {
    if (!m_winsock.Started()) return Opened::kNoSockets;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_socket) return Opened::kRefused;  // one connection per object
    }
    const std::vector<CNetAddress> addresses = ResolveHost(host, port, MillisecondsLeft());
    if (addresses.empty())
        return MillisecondsLeft() == 0 ? Opened::kNoAnswer : Opened::kNotResolved;
    const DWORD bound = std::min(connectBoundMs, MillisecondsLeft());
    if (bound == 0 || m_stopped) return Opened::kNoAnswer;
    CSocket socket;
    // Sends and receives wait in select, never in the call itself: the socket stays
    // non-blocking.
    switch (ConnectAny(addresses, bound, socket, false)) {
    case NetConnectOutcome::kConnected:
        break;
    case NetConnectOutcome::kNoAnswer:
        return Opened::kNoAnswer;
    case NetConnectOutcome::kRefused:
        return Opened::kRefused;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopped) return Opened::kNoAnswer;
    m_socket = std::move(socket);
    return Opened::kConnected;
}

bool CNetConnection::WaitFor(bool write) {
    const DWORD left = MillisecondsLeft();
    if (left == 0 || m_stopped) return false;
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(m_socket.Get(), &ready);
    FD_SET(m_socket.Get(), &failed);
    timeval wait = TimevalOf(left);
    const int woken = write ? ::select(0, nullptr, &ready, &failed, &wait)
                            : ::select(0, &ready, nullptr, &failed, &wait);
    return woken > 0 && !m_stopped;
}

bool CNetConnection::Send(const char* bytes, size_t size) {
    if (!m_socket) return false;
    size_t sent = 0;
    while (sent < size) {
        const int chunk = static_cast<int>(std::min<size_t>(size - sent, 64 * 1024));
        const int done = ::send(m_socket.Get(), bytes + sent, chunk, 0);
        if (done > 0) {
            sent += static_cast<size_t>(done);
            continue;
        }
        if (done == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(true))
            continue;
        return false;
    }
    return !m_stopped;
}

bool CNetConnection::Receive(std::string& data, size_t maxBytes) {
    data.clear();
    if (!m_socket || maxBytes == 0) return false;
    for (;;) {
        if (m_stopped) return false;
        char buffer[16 * 1024];
        const int got = ::recv(m_socket.Get(), buffer,
                               static_cast<int>(std::min<size_t>(maxBytes, sizeof buffer)), 0);
        if (got >= 0) {
            data.assign(buffer, static_cast<size_t>(got));
            SecureZeroMemory(buffer, sizeof buffer);
            return !m_stopped;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !WaitFor(false)) return false;
    }
}

void CNetConnection::Stop() {
    m_stopped = true;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_socket) ::shutdown(m_socket.Get(), SD_BOTH);
}

void CNetConnection::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_socket.Close();
}

bool CallWithin(DWORD boundMs, const std::function<void(CNetConnection&)>& work) {
    struct CShared {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        ULONGLONG workEnded = 0;
        CNetConnection* connection = nullptr;  // the worker's own, while it works
    } shared;
    const ULONGLONG deadline = Now() + boundMs;
    std::thread worker;
    try {
        worker = std::thread([&shared, &work, deadline] {
            {
                CNetConnection connection(deadline);
                {
                    std::lock_guard<std::mutex> hold(shared.lock);
                    shared.connection = &connection;
                }
                try {
                    work(connection);
                } catch (...) {
                    // Out of memory in the middle of an exchange: it ends, as at its bound.
                }
                std::lock_guard<std::mutex> hold(shared.lock);
                shared.connection = nullptr;
                shared.workEnded = Now();
            }  // the connection is closed here, by the thread that owned it
            std::lock_guard<std::mutex> hold(shared.lock);
            shared.done = true;
            shared.ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    bool inTime = true;
    {
        std::unique_lock<std::mutex> hold(shared.lock);
        if (!shared.ended.wait_for(hold, std::chrono::milliseconds(boundMs),
                                   [&shared] { return shared.done; })) {
            inTime = false;
            if (shared.connection) shared.connection->Stop();
        }
    }
    worker.join();
    // Work whose last wait ran to the deadline ended with the bound, not within it.
    return inTime && shared.workEnded < deadline;
}
