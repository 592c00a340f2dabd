#include "mail/SendMail.h"

#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "text/Cp932.h"
#include "text/DecimalText.h"

#include <utility>

namespace {

static_assert((kMaxSmtpCredential + 2) / 3 * 4 <= kMaxSmtpLine, "Base64 credential line");
static_assert(sizeof("MAIL FROM:<>") - 1 + kMaxSmtpSender == kMaxSmtpLine, "sender line");
static_assert(sizeof("RCPT TO:<>") - 1 + kMaxSmtpRecipient == kMaxSmtpLine, "recipient line");
static_assert(sizeof("Server Stop()") - 1 + kMaxFailureText == kMaxSmtpLine, "body line");

class CWipeOnExit {
public:
    explicit CWipeOnExit(std::string& text) : m_text(text) {}
    ~CWipeOnExit() { WipeText(m_text); }
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;

private:
    std::string& m_text;
};

// The failure text is text: it ends at a NUL, as it would in a C buffer.
std::string UpToNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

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
           account.sender.size() <= kMaxSmtpSender &&
           account.recipient.size() <= kMaxSmtpRecipient;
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

}  // namespace

uint16_t SmtpPortFromText(const std::string& text) {
    // Conversion through unsigned is the modulo, for negative numbers too.
    return static_cast<uint16_t>(static_cast<unsigned>(LeadingDecimal(text)));
}

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams)
    : m_profile(profile), m_seams(std::move(seams)) {}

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
                               static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1])) << 8 |
                               static_cast<unsigned char>(input[i + 2]);
        output += kAlphabet[group >> 18 & 0x3F];
        output += kAlphabet[group >> 12 & 0x3F];
        output += kAlphabet[group >> 6 & 0x3F];
        output += kAlphabet[group & 0x3F];
    }
    const size_t rest = input.size() - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(input[i])) << 16;
        if (rest == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(input[i + 1])) << 8;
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
    CMailAccount account = ReadMailAccount(m_profile, index);
    CWipeOnExit wipePassword(account.password);
    if (!FitsInLines(account) || !StaysOnItsLines(account)) return -1;
    failureText = CutAtCharacter(OnOneLine(UpToNul(std::move(failureText))), kMaxFailureText);

    const std::unique_ptr<ISmtpConnection> connection = m_seams.openConnection();
    if (!connection) return -1;
    ISmtpConnection& socket = *connection;

    // From here every way out closes the socket and releases the library once: either here
    // or inside a failed ReceiveReply.
    if (!socket.StartLibrary()) return -1;
    if (!socket.OpenSocket()) {
        socket.ReleaseLibrary();
        return -1;
    }
    if (socket.Connect(account.server, SmtpPortFromText(account.portText)) !=
        ISmtpConnection::ConnectResult::Connected) {
        CloseAndRelease(socket);
        return -1;
    }
    if (!ReceiveReply(socket)) return -1;

    std::string host;
    if (!socket.LocalHostName(host) || host.size() > kMaxSmtpLine - (sizeof("EHLO ") - 1) ||
        HasLineBreak(host)) {
        CloseAndRelease(socket);
        return -1;
    }
    Pause();
    if (!SendCommand(socket, "EHLO " + host)) return -1;
    Pause();
    SendLine(socket, "AUTH LOGIN");

    if (account.user.empty()) {
        CloseAndRelease(socket);
        return 0;
    }
    if (!SendCommand(socket, EncodeBase64(account.user))) return 0;

    if (account.password.empty()) {
        CloseAndRelease(socket);
        return 0;
    }
    Pause();
    std::string passwordLine = EncodeBase64(account.password);
    CWipeOnExit wipePasswordLine(passwordLine);
    if (!SendCommand(socket, passwordLine)) return 0;

    Pause();
    if (!SendCommand(socket, "MAIL FROM:<" + account.sender + ">")) return -1;
    Pause();
    if (!SendCommand(socket, "RCPT TO:<" + account.recipient + ">")) return -1;
    Pause();
    if (!SendCommand(socket, "DATA")) return -1;

    Pause();
    SendLine(socket, "From:<" + account.sender + ">");
    Pause();
    SendLine(socket, "To:<" + account.recipient + ">");
    Pause();
    SendLine(socket, "Subject:ServerService");
    Pause();
    SendLine(socket, "");
    // Every message line starts with fixed text, so none is a lone "." or needs its leading
    // dot doubled.
    SendLine(socket, "Server Stop(" + failureText + ")");

    Pause();
    if (!SendCommand(socket, ".")) return -1;
    Pause();
    if (!SendCommand(socket, "QUIT")) return -1;

    CloseAndRelease(socket);
    return 0;
}

void NotifyByMail(const IProfileStore& profile, std::string failureText,
                  const CMailSeams& seams) {
    CSendMail mail(profile, seams);
    for (int index = 0; index < kMailAccountCount; ++index) {
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        if (mailCheck != 0) mail.SendByAccount(index, failureText);
    }
}
