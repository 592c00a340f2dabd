#include "mail/SendMail.h"

#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "text/Cp932.h"
#include "text/DecimalText.h"
#include "text/PlainText.h"

#include <chrono>
#include <utility>
#include <vector>

namespace {

static_assert((kMaxSmtpCredential + 2) / 3 * 4 <= kMaxSmtpLine, "Base64 credential line");
static_assert(sizeof("MAIL FROM:<>") - 1 + kMaxSmtpSender == kMaxSmtpLine, "sender line");
static_assert(sizeof("RCPT TO:<>") - 1 + kMaxSmtpRecipient == kMaxSmtpLine, "recipient line");
static_assert(sizeof("Server Stop()") - 1 + kMaxFailureText == kMaxSmtpLine, "body line");
static_assert(sizeof("Server Cert()") == sizeof("Server Stop()"), "both body lines");

class CWipeOnExit {
public:
    explicit CWipeOnExit(std::string& text) : m_text(text) {}
    ~CWipeOnExit() { WipeText(m_text); }
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;

private:
    std::string& m_text;
};

// At most `limit` bytes, never ending inside a double-byte character.
std::string CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = 0;
    while (end < limit) {
        const size_t width = IsCp932LeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return text.substr(0, end);
}

bool FitsInLines(const CMailAccount& account) {
    return account.user.size() <= kMaxSmtpCredential &&
           account.password.size() <= kMaxSmtpCredential &&
           account.sender.size() <= kMaxSmtpSender && account.recipient.size() <= kMaxSmtpRecipient;
}

// A CR or LF inside a value would end its line early and let the rest reach the server as
// commands of its own (a second mail, to anyone). A stored value that holds one refuses the
// session before it connects: the server name, the sender, the recipient, and the user name
// too (it goes as Base64, but a login name with a line break is a damaged setting). The
// password is left as it is: it goes only as Base64, which holds neither byte.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool StaysOnItsLines(const CMailAccount& account) {
    return !HasLineBreak(account.server) && !HasLineBreak(account.user) &&
           !HasLineBreak(account.sender) && !HasLineBreak(account.recipient);
}

// The failure text is an alert and still goes out: its line breaks become blanks. Neither
// byte can be the second byte of a double-byte character, so no character is split.
std::string OnOneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

void CloseAndRelease(ISmtpConnection& socket) {
    socket.CloseSocket();
    socket.ReleaseLibrary();
}

// The lines of a reply, without their line ends; a last part with no line end is left out.
std::vector<std::string> ReplyLines(const std::string& reply) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = reply.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const size_t stop = end > begin && reply[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(reply.substr(begin, stop - begin));
    }
    return lines;
}

// A reply ends with the line that has no "-" after its code ("250 ..." after "250-...").
bool EndsWithLastLine(const std::string& reply) {
    if (reply.empty() || reply.back() != '\n') return false;
    const std::vector<std::string> lines = ReplyLines(reply);
    return !lines.empty() && (lines.back().size() < 4 || lines.back()[3] != '-');
}

std::string LastLine(const std::string& reply) {
    const std::vector<std::string> lines = ReplyLines(reply);
    return lines.empty() ? reply : lines.back();
}

// Whether a reply line carries the three-digit `code`: "220 ready", "220", not "2200".
bool HasCode(const std::string& line, const char* code) {
    return line.compare(0, 3, code) == 0 && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// Whether an EHLO reply names STARTTLS among its extensions ("250-STARTTLS", "250 STARTTLS").
bool OffersStartTls(const std::string& reply) {
    const std::vector<std::string> lines = ReplyLines(reply);
    if (lines.empty() || !HasCode(lines.back(), "250")) return false;
    for (const std::string& line : lines) {
        if (line.size() < 4 || !HasCode(line, "250")) continue;
        const std::string keyword = line.substr(4, line.find(' ', 4) - 4);
        if (EqualsIgnoringAsciiCase(keyword, "STARTTLS")) return true;
    }
    return false;
}

}  // namespace

uint16_t SmtpPortFromText(const std::string& text) {
    // Conversion through unsigned is the modulo, for negative numbers too.
    return static_cast<uint16_t>(static_cast<unsigned>(LeadingDecimal(text)));
}

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams, MailTopic topic)
    : m_profile(profile), m_seams(std::move(seams)), m_topic(topic) {}

void CSendMail::Pause() { m_seams.pause(kSmtpPauseMilliseconds); }

void CSendMail::SendLine(ISmtpConnection& socket, const std::string& line) {
    std::string formed = line + "\r\n";
    socket.Send(formed);
    WipeText(formed);  // it may carry the password's Base64 form
}

int CSendMail::ReceiveReply(ISmtpConnection& socket) {
    std::string reply;
    Pause();
    if (!socket.Receive(reply, kSmtpReceiveLimit)) {
        CloseAndRelease(socket);
        return 0;
    }
    m_seams.writeOutput(reply + "\n");
    return 1;
}

int CSendMail::SendCommand(ISmtpConnection& socket, const std::string& line) {
    SendLine(socket, line);
    return ReceiveReply(socket);
}

std::string CSendMail::EncodeBase64(const std::string& input) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string output;
    output.reserve((input.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= input.size(); i += 3) {
        const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(input[i])) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1]))
                                   << 8 |
                               static_cast<unsigned char>(input[i + 2]);
        output += kAlphabet[group >> 18 & 0x3F];
        output += kAlphabet[group >> 12 & 0x3F];
        output += kAlphabet[group >> 6 & 0x3F];
        output += kAlphabet[group & 0x3F];
    }
    const size_t rest = input.size() - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(input[i])) << 16;
        if (rest == 2)
            group |= static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1])) << 8;
        output += kAlphabet[group >> 18 & 0x3F];
        output += kAlphabet[group >> 12 & 0x3F];
        output += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
        output += '=';
    }
    return output;
}

int CSendMail::SendByAccount(int index, std::string failureText) {
    if (index < 0 || index >= kMailAccountCount) return -1;
    // The whole account is read once, at the session's start, so that the length rule is
    // decided before anything is sent and a value changed mid-session cannot slip past it.
    return SendAccount(ReadMailAccount(m_profile, index), std::move(failureText));
}

int CSendMail::SendAccount(CMailAccount account, std::string failureText) {
    return RunSession(account, std::move(failureText), nullptr);
}

CMailTestResult CSendMail::TestAccount(CMailAccount account, std::string failureText) {
    CMailTestResult result;
    RunSession(account, std::move(failureText), &result);
    return result;
}

struct CSendMail::CRun {
    ISmtpConnection& socket;
    const CMailAccount& account;
    CMailTestResult* check;  // null for the monitor's mail: nothing is interpreted

    void Found(CMailTestResult::Outcome outcome) const {
        if (check != nullptr) check->outcome = outcome;
    }
};

void CSendMail::Pause(const CRun& run) {
    if (run.check == nullptr) Pause();
}

uint64_t CSendMail::Now() const {
    if (m_seams.clock) return m_seams.clock();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool CSendMail::ReadWholeReply(ISmtpConnection& socket, std::string& reply) {
    reply.clear();
    const uint64_t start = Now();
    for (;;) {
        std::string part;
        if (!socket.Receive(part, kSmtpReceiveLimit) || part.empty()) return false;
        reply += part;
        if (EndsWithLastLine(reply)) return true;
        if (reply.size() >= kMaxSmtpWholeReply || Now() - start >= m_seams.replyWaitMilliseconds)
            return false;
    }
}

bool CSendMail::Read(CRun& run, char expected, bool whole, std::string* reply) {
    if (run.check == nullptr && !whole) return ReceiveReply(run.socket) != 0;
    Pause(run);
    std::string text;
    if (!ReadWholeReply(run.socket, text)) {
        run.Found(CMailTestResult::Outcome::NoAnswer);
        CloseAndRelease(run.socket);
        return false;
    }
    m_seams.writeOutput(text + "\n");
    if (reply != nullptr) *reply = text;
    if (run.check == nullptr) return true;
    run.check->lastReply = LastLine(text);
    if (expected != 0 && text[0] != expected) {
        run.Found(CMailTestResult::Outcome::Refused);
        SendLine(run.socket, "QUIT");
        CloseAndRelease(run.socket);
        return false;
    }
    return true;
}

bool CSendMail::Exchange(CRun& run, const std::string& line, char expected) {
    if (run.check == nullptr) return SendCommand(run.socket, line) != 0;
    SendLine(run.socket, line);
    return Read(run, expected);
}

bool CSendMail::StartTls(CRun& run) {
    switch (run.socket.StartTls(run.account.server)) {
    case ISmtpConnection::TlsResult::Established:
        return true;
    case ISmtpConnection::TlsResult::Untrusted:
        run.Found(CMailTestResult::Outcome::Untrusted);
        break;
    case ISmtpConnection::TlsResult::NoAnswer:
        run.Found(CMailTestResult::Outcome::NoAnswer);
        break;
    case ISmtpConnection::TlsResult::Failed:
        run.Found(CMailTestResult::Outcome::TlsFailed);
        break;
    }
    CloseAndRelease(run.socket);
    return false;
}

bool CSendMail::SecureAfterEhlo(CRun& run, const std::string& ehloLine) {
    SendLine(run.socket, ehloLine);
    std::string reply;
    if (!Read(run, '2', true, &reply)) return false;
    if (!OffersStartTls(reply)) return true;  // a server without TLS: plain, as on port 25
    Pause(run);
    SendLine(run.socket, "STARTTLS");
    if (!Read(run, 0, true, &reply)) return false;
    if (!HasCode(LastLine(reply), "220")) {
        // Refused: the user name and password must not follow in clear.
        run.Found(CMailTestResult::Outcome::Refused);
        CloseAndRelease(run.socket);
        return false;
    }
    if (!StartTls(run)) return false;
    Pause(run);
    return Exchange(run, ehloLine, '2');
}

int CSendMail::RunSession(CMailAccount& account, std::string failureText, CMailTestResult* check) {
    CWipeOnExit wipePassword(account.password);
    if (!FitsInLines(account) || !StaysOnItsLines(account)) return -1;
    // The failure text ends at a NUL, as it would in a C buffer.
    failureText = CutAtCharacter(OnOneLine(UpToNul(std::move(failureText))), kMaxFailureText);

    const std::unique_ptr<ISmtpConnection> connection = m_seams.openConnection();
    if (!connection) return -1;
    ISmtpConnection& socket = *connection;
    CRun run{socket, account, check};
    run.Found(CMailTestResult::Outcome::NoConnection);

    // From here every way out closes the socket and releases the library once: either here
    // or inside a failed read.
    if (!socket.StartLibrary()) return -1;
    if (!socket.OpenSocket()) {
        socket.ReleaseLibrary();
        return -1;
    }
    const uint16_t port = SmtpPortFromText(account.portText);
    if (socket.Connect(account.server, port) != ISmtpConnection::ConnectResult::Connected) {
        CloseAndRelease(socket);
        return -1;
    }
    if (port == kSmtpImplicitTlsPort && !StartTls(run)) return -1;
    run.Found(CMailTestResult::Outcome::NoAnswer);
    if (!Read(run, '2', port == kSmtpStartTlsPort)) return -1;

    std::string host;
    if (!socket.LocalHostName(host) || host.size() > kMaxSmtpLine - (sizeof("EHLO ") - 1) ||
        HasLineBreak(host)) {
        run.Found(CMailTestResult::Outcome::NoConnection);
        CloseAndRelease(socket);
        return -1;
    }
    Pause(run);
    if (port == kSmtpStartTlsPort) {
        if (!SecureAfterEhlo(run, "EHLO " + host)) return -1;
    } else if (!Exchange(run, "EHLO " + host, '2')) {
        return -1;
    }
    Pause(run);
    SendLine(socket, "AUTH LOGIN");
    // The monitor's mail reads no reply here; a checked session must, to stay in step.
    if (check != nullptr && !Read(run, '3')) return -1;

    if (account.user.empty()) {
        run.Found(CMailTestResult::Outcome::NoLogin);
        CloseAndRelease(socket);
        return 0;
    }
    if (!Exchange(run, EncodeBase64(account.user), '3')) return 0;

    if (account.password.empty()) {
        run.Found(CMailTestResult::Outcome::NoLogin);
        CloseAndRelease(socket);
        return 0;
    }
    Pause(run);
    std::string passwordLine = EncodeBase64(account.password);
    CWipeOnExit wipePasswordLine(passwordLine);
    if (!Exchange(run, passwordLine, '2')) return 0;

    Pause(run);
    if (!Exchange(run, "MAIL FROM:<" + account.sender + ">", '2')) return -1;
    Pause(run);
    if (!Exchange(run, "RCPT TO:<" + account.recipient + ">", '2')) return -1;
    Pause(run);
    if (!Exchange(run, "DATA", '3')) return -1;

    Pause(run);
    SendLine(socket, "From:<" + account.sender + ">");
    Pause(run);
    SendLine(socket, "To:<" + account.recipient + ">");
    Pause(run);
    SendLine(socket, "Subject:ServerService");
    Pause(run);
    SendLine(socket, "");
    // Every message line starts with fixed text, so none is a lone "." or needs its leading
    // dot doubled.
    SendLine(socket, (m_topic == MailTopic::kServerCert ? "Server Cert(" : "Server Stop(") +
                         failureText + ")");

    Pause(run);
    if (!Exchange(run, ".", '2')) return -1;
    run.Found(CMailTestResult::Outcome::Accepted);
    Pause(run);
    // The mail is taken: whatever QUIT gets back changes nothing.
    if (!Exchange(run, "QUIT", 0)) {
        run.Found(CMailTestResult::Outcome::Accepted);
        return -1;
    }

    CloseAndRelease(socket);
    return 0;
}

void NotifyByMail(const IProfileStore& profile, std::string failureText, const CMailSeams& seams,
                  MailTopic topic) {
    CSendMail mail(profile, seams, topic);
    for (int index = 0; index < kMailAccountCount; ++index) {
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        if (mailCheck != 0) mail.SendByAccount(index, failureText);
    }
}
