#pragma once
// The loopback end of the sign-in: a listener on 127.0.0.1 at a free port that waits for the
// browser to come back with the code. It takes exactly one valid redirect within its bound;
// any other request (another path, another state) is answered with a refusal, a broken or
// slow one is dropped, and the wait goes on; connections are served side by side. After the redirect the port is closed, so a second one finds
// nobody.
#include "auth/OAuth.h"
#include "platform/Net_win.h"

#include <cstdint>
#include <memory>
#include <string>

class COAuthRedirectListener {
public:
    COAuthRedirectListener() = default;
    ~COAuthRedirectListener();
    COAuthRedirectListener(const COAuthRedirectListener&) = delete;
    COAuthRedirectListener& operator=(const COAuthRedirectListener&) = delete;

    // Binds 127.0.0.1:0 and listens; false when no port could be had.
    bool Open();
    uint16_t Port() const { return m_port; }

    enum class Wait { kRedirect, kTimedOut, kFailed };
    // Waits at most `waitMilliseconds` for a request whose state is `expectedState`, answers
    // it with a short page and closes the port. kRedirect: `result` is a code or a denial.
    Wait WaitForRedirect(const std::string& expectedState, unsigned waitMilliseconds,
                         CRedirectResult& result);

    // A connection must bring its request head within this and within this size.
    static constexpr unsigned kRequestMilliseconds = 5000;
    static constexpr size_t kMaxRequestBytes = 8192;
    // Connections served at once; more wait in the listen queue.
    static constexpr size_t kMaxConnections = 16;

private:
    void Close();

    std::unique_ptr<CWinsockUse> m_winsock;  // from Open to Close
    CSocket m_socket;
    uint16_t m_port = 0;
};
