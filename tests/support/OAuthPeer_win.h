#pragma once
// The OAuth peer (tests/peers/oauth_peer.py) as a test program uses it: its authority
// trusted, its control files, what it issued; and a stand-in for the system browser that
// follows the authorization address to the loopback redirect, as a browser would.
#include <string>
#include <thread>
#include <vector>

namespace oauthpeer {

// The server with the trusted certificate; 18601 has an untrusted one, 18602 another name.
inline constexpr char kAuthorizeUrl[] = "https://localhost:18600/authorize";
inline constexpr char kTokenUrl[] = "https://localhost:18600/token";

// Adds oauth\ca.der to the current user's Root store; true when it is there.
bool TrustTestAuthority();
// Writes (or with an empty text removes) the control file `name` (mode-token, ...).
bool SetControl(const std::string& name, const std::string& text);
// issued.jsonl's values of `field` ("access_token", "refresh_token"), in order of issue.
std::vector<std::string> Issued(const std::string& field);
// requests.log, whole.
std::string Requests();
// streams.log, whole: how each huge, endless or trickled answer ended.
std::string Streams();
// agents.log, whole: the User-Agent of each token request, one a line.
std::string Agents();
// Every file the peer wrote, read whole.
std::string EverythingWritten();

// A browser that follows the authorization address: GET over HTTPS (WinINet, no automatic
// redirect), then the Location on the loopback listener over a plain socket, on a thread of
// its own, joined on destruction.
class CBrowserStandIn {
public:
    // kIdleFirst: a connection that never sends a byte is open to the listener first (as
    // browsers open them ahead), and stays open while the redirect is followed on another.
    enum class Mode { kFollow, kFollowTwice, kClosed, kIdleFirst };
    explicit CBrowserStandIn(Mode mode) : m_mode(mode) {}
    ~CBrowserStandIn();
    CBrowserStandIn(const CBrowserStandIn&) = delete;
    CBrowserStandIn& operator=(const CBrowserStandIn&) = delete;

    // The seam COAuthSeams::openBrowser takes.
    bool Open(const std::string& url);
    // After the thread ended (Join): what each step got.
    void Join();
    int authorizeStatus = 0;          // the peer's answer to the authorization request
    std::string location;             // where it sent the browser
    std::vector<int> redirectStatus;  // the listener's status per visit; -1: no connection
    std::string firstPage;            // the listener's first answer, whole
    int openCount = 0;

private:
    void Run(std::string url);
    Mode m_mode;
    std::thread m_thread;
};

}  // namespace oauthpeer
