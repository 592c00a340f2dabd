#include "mail/SmtpSession.h"

#include "text/DecimalText.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

static_assert((kMaxSmtpCredential + 2) / 3 * 4 <= kMaxSmtpLine, "Base64 credential line");
static_assert(sizeof("MAIL FROM:<>") - 1 + kMaxSmtpSender == kMaxSmtpLine, "sender line");
static_assert(sizeof("RCPT TO:<>") - 1 + kMaxSmtpRecipient == kMaxSmtpLine, "recipient line");

using Take = ISmtpReplyPolicy::Take;
using Reply = ISmtpReplyPolicy::Reply;

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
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
bool StaysOnItsLines(const CMailAccount& account) {
    return !HasLineBreak(account.server) && !HasLineBreak(account.user) &&
           !HasLineBreak(account.sender) && !HasLineBreak(account.recipient);
}

bool KnownMethod(uint32_t method) { return method <= CMailAccount::kAuthGoogle; }

// Every line of the message is one line that fits.
bool MessageFits(const CSmtpMessage& message) {
    for (const CMessageLine& line : message.lines)
        if (!FitsOneSmtpLine(line.text)) return false;
    return true;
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

uint64_t Now(const CMailSeams& seams) {
    if (seams.clock) return seams.clock();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Receives until the reply's last line has come, within the read bound across all its parts
// and within kMaxSmtpWholeReply. False for a failed receive, a closed peer, or a reply that
// does not end within the bounds.
bool ReadWholeReply(ISmtpConnection& connection, const CMailSeams& seams, std::string& reply) {
    reply.clear();
    const uint64_t start = Now(seams);
    for (;;) {
        std::string part;
        if (!connection.Receive(part, kSmtpReceiveLimit) || part.empty()) return false;
        reply += part;
        if (EndsWithLastLine(reply)) return true;
        if (reply.size() >= kMaxSmtpWholeReply || Now(seams) - start >= seams.replyWaitMilliseconds)
            return false;
    }
}

// The dialogue. Each step sends its lines and takes their replies through the policy, and
// either lets the next step follow (true) or ends the session (false, with m_end saying how).
// Nothing here closes the connection: RunSmtpSession does, once, whatever the way out.
class CSmtpSession {
public:
    // `token` is the access token of an account that signs in, empty for the others.
    CSmtpSession(ISmtpConnection& connection, ISmtpReplyPolicy& policy, const CMailAccount& account,
                 const CSmtpMessage& message, const std::string& token)
        : m_connection(connection),
          m_policy(policy),
          m_account(account),
          m_message(message),
          m_token(token),
          m_port(SmtpPortFromText(account.portText)),
          // Port 25 takes STARTTLS too when the server offers it: it keeps the password (and,
          // without a login, the mail itself) off the wire in clear. A sign-in never comes
          // here on 25 (ReadyToConnect refuses it first); a server on 25 that offers no
          // STARTTLS gets the plain session it always got.
          m_startTlsPort(m_port == kSmtpStartTlsPort || m_port == kSmtpPort) {}

    using Step = bool (CSmtpSession::*)();

    CSessionEnd Run() {
        static const Step kSteps[] = {&CSmtpSession::Open,         &CSmtpSession::Greet,
                                      &CSmtpSession::Hello,        &CSmtpSession::LogIn,
                                      &CSmtpSession::SendEnvelope, &CSmtpSession::SendMessage,
                                      &CSmtpSession::Quit};
        return RunSteps(kSteps);
    }

    CSessionEnd RunLoginOnly() {
        static const Step kSteps[] = {&CSmtpSession::Open, &CSmtpSession::Greet,
                                      &CSmtpSession::Hello, &CSmtpSession::LogIn,
                                      &CSmtpSession::Quit};
        return RunSteps(kSteps);
    }

private:
    template <size_t N>
    CSessionEnd RunSteps(const Step (&steps)[N]) {
        for (Step step : steps)
            if (!(this->*step)()) return Finished(m_end);
        return Finished({SmtpOutcome::Accepted, 0});
    }

    // --- the steps, in order ---

    // Connects; on port 465 TLS begins before the server's first byte.
    bool Open() {
        if (m_connection.Connect(m_account.server, m_port) !=
            ISmtpConnection::ConnectResult::Connected)
            return Ends(SmtpOutcome::NoConnection);
        return m_port != kSmtpImplicitTlsPort || SecureChannel();
    }

    // On ports 25 and 587 the greeting is read whole, so that the EHLO reply after it is its
    // own.
    bool Greet() { return Read(m_startTlsPort ? Take::Whole : Take::Once, '2'); }

    // EHLO with the local host name; on ports 25 and 587 secured first when the server offers
    // it.
    bool Hello() {
        std::string host;
        if (!m_connection.LocalHostName(host) ||
            host.size() > kMaxSmtpLine - (sizeof("EHLO ") - 1) || HasLineBreak(host))
            return Ends(SmtpOutcome::NoConnection);
        const std::string hello = "EHLO " + host;
        m_policy.Pause();
        if (!m_startTlsPort) return Exchange(hello, '2');

        Send(hello);
        std::string reply;
        if (!Read(Take::Whole, '2', &reply)) return false;
        if (!OffersStartTls(reply)) {
            if (!IsOAuthMethod(m_account.authMethod)) return true;  // a server without TLS: plain
            Send("QUIT");
            return Ends(SmtpOutcome::NeedsTls);
        }
        m_policy.Pause();
        Send("STARTTLS");
        if (!Read(Take::Whole, 0, &reply)) return false;
        // Refused: the user name and password must not follow in clear.
        if (!HasCode(LastLine(reply), "220")) return Ends(SmtpOutcome::Refused);
        if (!SecureChannel()) return false;
        m_policy.Pause();
        return Exchange(hello, '2');
    }

    // AUTH LOGIN. The user name follows only the server's 334 to the command, and the password
    // only its 334 to the user name: a server that refuses (one that takes no login in clear
    // answers 503) must not be sent them as lines of their own. Once the command was taken
    // and until the password is, an end counts as the end of a session that ran (result 0).
    bool LogIn() {
        if (m_account.authMethod == CMailAccount::kAuthNone) {
            m_reachedLogin = true;  // the envelope follows
            return true;
        }
        if (IsOAuthMethod(m_account.authMethod)) return LogInWithToken();
        m_policy.Pause();
        Send("AUTH LOGIN");
        if (!Read(Take::Prompt, '3')) return false;
        m_loggingIn = true;
        if (m_account.user.empty()) return Ends(SmtpOutcome::NoLogin);  // no QUIT
        m_reachedLogin = true;
        Send(EncodeBase64(m_account.user));
        if (!Read(Take::Prompt, '3')) return false;
        if (m_account.password.empty()) return Ends(SmtpOutcome::NoLogin);
        m_policy.Pause();
        std::string passwordLine = EncodeBase64(m_account.password);
        CWipeOnExit wipePasswordLine(passwordLine);
        if (!Exchange(passwordLine, '2')) return false;
        m_loggingIn = false;
        return true;
    }

    // AUTH XOAUTH2 with the initial response in the command. A refusal comes as a 334 with
    // the server's details, which an empty line answers to get the final reply. The reply is
    // read whole and looked at by either policy: a refused token can carry no mail.
    bool LogInWithToken() {
        m_policy.Pause();
        m_loggingIn = true;
        m_reachedLogin = true;
        // Split literals: "\x01a" would be one byte, 0x1A.
        std::string response = "user=" + m_account.user +
                               "\x01"
                               "auth=Bearer " +
                               m_token +
                               "\x01"
                               "\x01";
        CWipeOnExit wipeResponse(response);
        std::string line = "AUTH XOAUTH2 " + EncodeBase64(response);
        CWipeOnExit wipeLine(line);
        Send(line);
        std::string reply;
        if (!Read(Take::Whole, 0, &reply)) return false;
        if (reply[0] == '3') {
            Send("");
            if (!Read(Take::Whole, 0, &reply)) return false;
        }
        if (reply[0] != '2') {
            Send("QUIT");
            return Ends(SmtpOutcome::Refused);
        }
        m_loggingIn = false;
        return true;
    }

    bool SendEnvelope() {
        m_policy.Pause();
        if (!Exchange("MAIL FROM:<" + m_account.sender + ">", '2')) return false;
        m_policy.Pause();
        if (!Exchange("RCPT TO:<" + m_account.recipient + ">", '2')) return false;
        m_policy.Pause();
        return Exchange("DATA", '3');
    }

    // Each line with the pause it asks for, its leading dot doubled.
    bool SendMessage() {
        for (const CMessageLine& line : m_message.lines) {
            if (line.pauseBefore) m_policy.Pause();
            Send(DotStuffed(line.text));
        }
        m_policy.Pause();
        return Exchange(".", '2');
    }

    // The mail is taken: whatever QUIT gets back changes nothing but the failure mail's result.
    bool Quit() {
        m_policy.Pause();
        if (Exchange("QUIT", 0)) return true;
        m_end = {SmtpOutcome::Accepted, -1};
        return false;
    }

    // --- what the steps are made of ---

    // `line` with CR LF in one send; the outcome is not examined. The formed line is wiped
    // (it may carry the password's Base64 form), and formed in place so that no copy of it
    // is left behind by a growing buffer.
    void Send(const std::string& line) {
        std::string formed;
        formed.reserve(line.size() + 2);
        formed += line;
        formed += "\r\n";
        m_connection.Send(formed);
        WipeText(formed);
    }

    // The reply through the policy. A refused reply ends the session politely, with QUIT.
    bool Read(Take take, char expected, std::string* text = nullptr) {
        std::string reply;
        switch (m_policy.Read(m_connection, take, expected, reply)) {
        case Reply::Taken:
            if (text != nullptr) *text = reply;
            return true;
        case Reply::NoAnswer:
            return Ends(SmtpOutcome::NoAnswer);
        case Reply::Refused:
            Send("QUIT");
            return Ends(SmtpOutcome::Refused);
        }
        return Ends(SmtpOutcome::NoAnswer);
    }

    bool Exchange(const std::string& line, char expected) {
        Send(line);
        return Read(Take::Once, expected);
    }

    bool SecureChannel() {
        switch (m_connection.StartTls(m_account.server)) {
        case ISmtpConnection::TlsResult::Established:
            m_secured = true;
            return true;
        case ISmtpConnection::TlsResult::Untrusted:
            return Ends(SmtpOutcome::Untrusted);
        case ISmtpConnection::TlsResult::NoAnswer:
            return Ends(SmtpOutcome::NoAnswer);
        case ISmtpConnection::TlsResult::Failed:
            break;
        }
        return Ends(SmtpOutcome::TlsFailed);
    }

    bool Ends(SmtpOutcome outcome) {
        m_end = {outcome, m_loggingIn ? 0 : -1};
        m_end.atLogin = m_loggingIn;
        return false;
    }

    CSessionEnd Finished(CSessionEnd end) const {
        end.plain = m_reachedLogin && !m_secured;
        return end;
    }

    ISmtpConnection& m_connection;
    ISmtpReplyPolicy& m_policy;
    const CMailAccount& m_account;
    const CSmtpMessage& m_message;
    const std::string& m_token;
    const uint16_t m_port;
    const bool m_startTlsPort;  // STARTTLS when the server offers it
    bool m_loggingIn = false;
    bool m_reachedLogin = false;  // a credential, or without a login the envelope, went
    bool m_secured = false;
    CSessionEnd m_end;
};

}  // namespace

void CPacedReplies::Pause() { m_seams.pause(kSmtpPauseMilliseconds); }

ISmtpReplyPolicy::Reply CPacedReplies::Read(ISmtpConnection& connection, Take take,
                                            char /*expected*/, std::string& text) {
    text.clear();
    if (take == Take::Prompt) m_evidence.ExpectPrompt(m_reads + 1);
    ++m_reads;
    Pause();
    // A prompt too is one receive: a server that has not answered yet, or answered in parts,
    // is not waited for, and the login goes on as it always did unless a reply said no.
    const bool read = take == Take::Whole ? ReadWholeReply(connection, m_seams, text)
                                          : connection.Receive(text, kSmtpReceiveLimit);
    if (!read) return Reply::NoAnswer;
    m_seams.writeOutput(text + "\n");
    m_evidence.Add(text);
    return take == Take::Prompt && m_evidence.PromptRefused() ? Reply::Refused : Reply::Taken;
}

namespace {

// A reply line's code as HasCode takes it: three digits, then a blank, "-" or the line's end.
bool HasReplyCode(const std::string& head) {
    if (head.size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (head[i] < '0' || head[i] > '9') return false;
    return head.size() == 3 || head[3] == ' ' || head[3] == '-';
}

bool IsControlByte(char c) {
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
}

// Whether `c` continues a UTF-8 sequence: a line cut before it would end in half a character.
bool ContinuesUtf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void CReplyEvidence::Add(const std::string& text) {
    if (text.empty()) {
        if (m_partLine) EndLine();
        if (!m_taken) m_closedFirst = true;
        return;
    }
    for (char c : text) {
        if (c == '\n') {
            EndLine();
            continue;
        }
        m_partLine = true;
        if (m_head.size() < 4) m_head += c;
        // One byte past the bound tells whether the cut falls inside a character.
        if (!IsControlByte(c) && m_line.size() <= kMaxKeptReplyLine) m_line += c;
    }
}

void CReplyEvidence::ExpectPrompt(size_t number) {
    m_prompts.push_back(number);
    // Already here (a server that answered ahead of the command): judged now.
    if (number >= 1 && number <= m_replies.size()) JudgePrompt(m_replies[number - 1]);
}

void CReplyEvidence::JudgePrompt(const std::string& line) {
    if (HasCode(line, "334")) return;
    m_promptRefused = true;
    m_goAhead = false;
    if (!m_refused) m_refusal = line;
    m_refused = true;
}

void CReplyEvidence::EndLine() {
    std::string line;
    line.swap(m_line);
    if (line.size() > kMaxKeptReplyLine) {
        size_t end = kMaxKeptReplyLine;
        while (end > 0 && ContinuesUtf8(line[end])) --end;
        // Not UTF-8 after all (or a character longer than any): the bytes as they come.
        if (kMaxKeptReplyLine - end > 3) end = kMaxKeptReplyLine;
        line.resize(end);
    }
    const std::string head = m_head;
    m_head.clear();
    m_partLine = false;
    m_lastLine = line;
    // A reply ends with its line that has no "-" after the code, as ReadWholeReply has it.
    if (head.size() < 4 || head[3] != '-') {
        ++m_replyCount;
        if (m_replies.size() < kMaxJudgedReplies) m_replies.push_back(line);
        if (!m_taken &&
            std::find(m_prompts.begin(), m_prompts.end(), m_replyCount) != m_prompts.end())
            JudgePrompt(line);
    }
    if (m_taken || !HasReplyCode(head)) return;
    if (head[0] == '4' || head[0] == '5') {
        m_goAhead = false;
        if (!m_refused) m_refusal = line;
        m_refused = true;
    } else if (head.compare(0, 3, "354") == 0) {
        m_goAhead = true;
    } else if (head.compare(0, 3, "250") == 0 && m_goAhead) {
        m_taken = true;
    }
}

CReplyEvidence CReplyEvidence::WithPartLine() const {
    CReplyEvidence judged = *this;
    if (judged.m_partLine) judged.EndLine();
    return judged;
}

ISmtpReplyPolicy::Reply CCheckedReplies::Read(ISmtpConnection& connection, Take take, char expected,
                                              std::string& text) {
    if (!ReadWholeReply(connection, m_seams, text)) return Reply::NoAnswer;
    m_seams.writeOutput(text + "\n");
    m_lastReply = LastLine(text);
    if (take == Take::Prompt) return HasCode(m_lastReply, "334") ? Reply::Taken : Reply::Refused;
    return expected == 0 || text[0] == expected ? Reply::Taken : Reply::Refused;
}

namespace {

// What is decided before connecting: the values against their lines, the sender, and for a
// sign-in the port and the token. NotSent, BadSender, NeedsTls or SignInNeeded end the
// session there.
bool ReadyToConnect(const CMailAccount& account, const CMailSeams& seams, std::string& token,
                    CSessionEnd& end) {
    end = {SmtpOutcome::NotSent, -1};
    if (!KnownMethod(account.authMethod) || !FitsInLines(account) || !StaysOnItsLines(account))
        return false;
    if (!IsSendableSender(account.sender)) {
        end.outcome = SmtpOutcome::BadSender;
        return false;
    }
    if (!IsOAuthMethod(account.authMethod)) return true;
    // The token goes only inside TLS: 465 has it from the first byte, 587 after STARTTLS (a
    // server there that offers none is left before AUTH). Every other port is plain.
    const uint16_t port = SmtpPortFromText(account.portText);
    if (port != kSmtpImplicitTlsPort && port != kSmtpStartTlsPort) {
        end.outcome = SmtpOutcome::NeedsTls;
        return false;
    }
    if (!seams.accessTokens ||
        seams.accessTokens->AccessToken(account, token) != IAccessTokenSource::Result::Ready ||
        token.empty()) {
        end.outcome = SmtpOutcome::SignInNeeded;
        return false;
    }
    // The response separates its fields with 0x01; a token is printable ASCII.
    for (char c : token)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return token.size() <= kMaxAccessToken;
}

}  // namespace

CSessionEnd RunSmtpSession(const CMailAccount& account, const CSmtpMessage& message,
                           const CMailSeams& seams, ISmtpReplyPolicy& policy) {
    std::string token;
    CWipeOnExit wipeToken(token);
    CSessionEnd end;
    if (!ReadyToConnect(account, seams, token, end)) return end;
    if (!MessageFits(message)) return {SmtpOutcome::NotSent, -1};
    const std::unique_ptr<ISmtpConnection> connection = seams.openConnection();
    if (!connection) return {SmtpOutcome::NotSent, -1};
    end = CSmtpSession(*connection, policy, account, message, token).Run();
    connection->Close();
    return end;
}

CSessionEnd RunSmtpLoginCheck(const CMailAccount& account, const CMailSeams& seams,
                              ISmtpReplyPolicy& policy) {
    std::string token;
    CWipeOnExit wipeToken(token);
    CSessionEnd end;
    if (!ReadyToConnect(account, seams, token, end)) return end;
    const std::unique_ptr<ISmtpConnection> connection = seams.openConnection();
    if (!connection) return {SmtpOutcome::NotSent, -1};
    const CSmtpMessage noMessage;
    end = CSmtpSession(*connection, policy, account, noMessage, token).RunLoginOnly();
    connection->Close();
    return end;
}

bool IsSendableSender(const std::string& sender) {
    for (char c : sender)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

uint16_t SmtpPortFromText(const std::string& text) {
    // Conversion through unsigned is the modulo, for negative numbers too.
    return static_cast<uint16_t>(static_cast<unsigned>(LeadingDecimal(text)));
}
