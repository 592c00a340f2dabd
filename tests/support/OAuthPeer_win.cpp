#include "tests/support/OAuthPeer_win.h"

#include "tests/support/TlsPeer_win.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <sstream>

namespace oauthpeer {

namespace {

std::string Dir() { return tlspeer::PeerDir() + "oauth\\"; }

// One GET to 127.0.0.1:port; the status of the answer, or -1 when nobody took it.
int GetLoopback(unsigned port, const std::string& target, std::string& reply) {
    // Winsock counts its startups, so this pair of startup and cleanup does not disturb the one in
    // Run.
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    int status = -1;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A listener that falls silent ends the receive loop after 10 seconds, with whatever came
    // before kept in the reply.
    DWORD wait = 10000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUser-Agent: stand-in\r\nConnection: close\r\n\r\n";
        ::send(s, request.data(), static_cast<int>(request.size()), 0);
        char buffer[4096];
        int got;
        while ((got = ::recv(s, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, got);
        // "HTTP/1.1 200 OK" gives 200: nine characters are skipped and atoi stops at the space. 0
        // means connected, but without such a status line.
        status = reply.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(reply.c_str() + 9) : 0;
    }
    ::closesocket(s);
    ::WSACleanup();
    return status;
}

}  // namespace

bool TrustTestAuthority() { return tlspeer::TrustAuthorityFile(Dir() + "ca.der"); }

bool SetControl(const std::string& name, const std::string& text) {
    return tlspeer::WriteControlFile(Dir() + name, text);
}

// Searches the text instead of parsing JSON: the field needs exactly one space after its colon,
// and one value is taken per line. From {"access_token": "abc"} it takes abc, up to the next
// quote.
std::vector<std::string> Issued(const std::string& field) {
    std::vector<std::string> values;
    std::istringstream lines(tlspeer::ReadWhole(Dir() + "issued.jsonl"));
    const std::string key = "\"" + field + "\": \"";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        const size_t start = at + key.size();
        values.push_back(line.substr(start, line.find('"', start) - start));
    }
    return values;
}

std::string Requests() { return tlspeer::ReadWhole(Dir() + "requests.log"); }

std::string Streams() { return tlspeer::ReadWhole(Dir() + "streams.log"); }

std::string Agents() { return tlspeer::ReadWhole(Dir() + "agents.log"); }

std::string EverythingWritten() { return tlspeer::EverythingWritten(); }

CBrowserStandIn::~CBrowserStandIn() { Join(); }

void CBrowserStandIn::Join() {
    // The check allows repeated calls, as when the destructor follows an explicit Join.
    if (m_thread.joinable()) m_thread.join();
}

bool CBrowserStandIn::Open(const std::string& url) {
    ++openCount;
    if (m_mode == Mode::kClosed) return true;  // the user closed the browser at once
    // Assigning to a std::thread that is still joinable would terminate the program.
    Join();
    // The address is copied into the thread, because Open returns while Run is still going and the
    // caller's string may be gone.
    m_thread = std::thread([this, url] { Run(url); });
    return true;
}

void CBrowserStandIn::Run(std::string url) {
    // Widens character by character, which is right only for an ASCII address.
    std::wstring wide(url.begin(), url.end());
    HINTERNET session =
        ::InternetOpenW(L"stand-in", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Automatic redirects are off so that the Location header can be read here instead of being
    // followed by WinINet.
    HINTERNET request =
        session ? ::InternetOpenUrlW(session, wide.c_str(), nullptr, 0,
                                     INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                                         INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI,
                                     0)
                : nullptr;
    if (request != nullptr) {
        DWORD status = 0;
        DWORD size = sizeof status;
        ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                         nullptr);
        authorizeStatus = static_cast<int>(status);
        wchar_t where[2048] = {};
        // Sizes are in bytes here. One character is held back, so the zeroed buffer keeps its
        // terminator.
        DWORD whereSize = sizeof where - sizeof where[0];
        if (::HttpQueryInfoW(request, HTTP_QUERY_LOCATION, where, &whereSize, nullptr))
            for (DWORD i = 0; i < whereSize / sizeof(wchar_t); ++i)
                location += static_cast<char>(where[i]);
        ::InternetCloseHandle(request);
    }
    if (session != nullptr) ::InternetCloseHandle(session);

    const std::string prefix = "http://127.0.0.1:";
    // Anything but a loopback redirect ends the run, leaving redirectStatus without an entry.
    if (location.compare(0, prefix.size(), prefix) != 0) return;
    const unsigned port = static_cast<unsigned>(std::atoi(location.c_str() + prefix.size()));
    const std::string target = location.substr(location.find('/', prefix.size()));
    WSADATA data;
    // The idle socket is opened outside GetLoopback, so it needs a Winsock startup that spans the
    // visits.
    const bool started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    SOCKET idle = INVALID_SOCKET;
    if (started && m_mode == Mode::kIdleFirst) {
        idle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        ::connect(idle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::Sleep(200);  // the listener has taken it before the redirect comes
    }
    const int visits = m_mode == Mode::kFollowTwice ? 2 : 1;
    // A second visit repeats the same target; its status is recorded, but only the first page is
    // kept.
    for (int visit = 0; visit < visits; ++visit) {
        std::string reply;
        redirectStatus.push_back(GetLoopback(port, target, reply));
        if (visit == 0) firstPage = reply;
    }
    if (idle != INVALID_SOCKET) ::closesocket(idle);
    if (started) ::WSACleanup();
}

}  // namespace oauthpeer
