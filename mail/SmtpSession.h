#pragma once
// One SMTP session over one connection: the dialogue as a list of steps run in order
// (connect, greeting, EHLO, login, envelope, message, QUIT), each sending its lines and
// taking its replies through a reply policy. The policy is the one difference between the
// failure mail, paced by fixed pauses with each reply read once and interpreted only where a
// refusal must keep the user name and password back, and the trial send of the mail settings
// dialog, which reads every reply whole and checks it.
// Ports 465 and 587 carry the session inside TLS (from the first byte on 465, after
// STARTTLS on 587), and so does 25 when the server offers STARTTLS; every other port is
// plain. Portable: the outside world comes in through
// CMailSeams.
#include "auth/AccessTokenSource.h"
#include "mail/GraphRequest.h"
#include "mail/SmtpConnection.h"
#include "mail/SmtpMessage.h"
#include "settings/MailAccount.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Values that would not fit their line refuse the session before anything is sent: a cut
// user name, password, sender or recipient would log in as, or write to, someone else.
constexpr size_t kMaxSmtpCredential = 765;  // Base64 form 1020 characters
constexpr size_t kMaxSmtpSender = 1009;     // "MAIL FROM:<%s>"
constexpr size_t kMaxSmtpRecipient = 1011;  // "RCPT TO:<%s>"
constexpr size_t kSmtpReceiveLimit = 1024;  // one receive takes at most this much
constexpr unsigned kSmtpPauseMilliseconds = 300;
// A reply read whole (the EHLO reply on port 587, every reply of a checked session) stops
// at this size; more is no reply that this client needs.
constexpr size_t kMaxSmtpWholeReply = 16 * 1024;

// Whether `sender` may go into MAIL FROM and From: as it is: printable ASCII only (0x20 to
// 0x7E; empty too). A byte of code page 932 would reach the server raw, as no mail address,
// and a control byte is none either.
bool IsSendableSender(const std::string& sender);

// The ports of mail submission over TLS (RFC 8314): TLS from the first byte, and STARTTLS;
// and the port of relaying, where STARTTLS is taken when the server offers it.
constexpr uint16_t kSmtpImplicitTlsPort = 465;
constexpr uint16_t kSmtpStartTlsPort = 587;
constexpr uint16_t kSmtpPort = 25;

// A token longer than this is no token of a sign-in this client knows; the session refuses
// it before connecting. Its AUTH line stays within RFC 4954's 12288 octets.
constexpr size_t kMaxAccessToken = 8000;

// Where a session reaches outside itself. The first four must be set.
struct CMailSeams {
    // A fresh connection for each session.
    std::function<std::unique_ptr<ISmtpConnection>()> openConnection;
    // The fixed pause; a real session sleeps.
    std::function<void(unsigned milliseconds)> pause;
    // Each reply read, followed by a line feed; a real session writes to standard output.
    std::function<void(const std::string& text)> writeOutput;
    // The stamp of a mail written now (its Date and Message-ID), taken once per mail.
    std::function<CMailStamp()> stamp;
    // For a body that ISO-2022-JP cannot carry; empty: such characters go as "〓".
    Cp932ToUtf8 toUtf8;
    // Milliseconds from any fixed point, for a reply read in several parts; empty: the
    // steady clock.
    std::function<uint64_t()> clock;
    // A reply read in several parts must be whole within this, as a single read must.
    unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds;
    // The tokens of the accounts that sign in; empty: nobody is signed in.
    std::shared_ptr<IAccessTokenSource> accessTokens;
    // The one HTTPS exchange of an account that sends through Graph (GraphMail.h); empty: no
    // such account can send.
    CGraphExchange webRequest;
};

// How a session ended, in the words of the trial send's report.
enum class SmtpOutcome {
    Accepted,      // the server answered 250 to the message's "."
    Refused,       // a reply other than the one expected; the last reply line tells which
    NotSent,       // refused before connecting: a value too long, or not allowed
    NoLogin,       // empty user name or password: no mail can go
    NoConnection,  // the name did not resolve, the connection failed, or no local host name
    NoAnswer,      // no whole reply within the read bound, or the server closed
    Untrusted,     // the certificate was not trusted, expired or for another name
    TlsFailed,     // the TLS handshake failed, or the server did not answer it
    NeedsTls,      // a sign-in method on a port or server without TLS: its token never goes plain
    SignInNeeded,  // the account's sign-in gave no token: the user must sign in again
    BadSender,     // refused before connecting: the sender holds a byte other than printable ASCII
};

struct CSessionEnd {
    SmtpOutcome outcome = SmtpOutcome::Accepted;
    // The failure mail's result: 0 when the session ran to its end or ended while logging in
    // once the server took AUTH LOGIN (an empty user name or password, a refused user name, a
    // failed read after either), -1 for any other way out.
    int result = 0;
    // The session sent a credential (or, without a login, came to the envelope) over plain
    // TCP: anyone on the path could read what it sent from there on.
    bool plain = false;
    // It ended at the login: the server refused the user name, password or token.
    bool atLogin = false;
};

// How a session takes the server's replies.
class ISmtpReplyPolicy {
public:
    // What the failure mail does with the reply at a point of the dialogue: one receive after
    // a pause; the whole reply (its words decide what comes next); or the login's go-ahead,
    // one receive after a pause as Once, but a whole reply to it other than 334 ends the
    // login, so that no user name or password follows a refusal. Every read takes the reply
    // to one command (the first, the greeting), in order.
    enum class Take { Once, Whole, Prompt };
    enum class Reply { Taken, NoAnswer, Refused };

    virtual ~ISmtpReplyPolicy() = default;
    // The pause between commands.
    virtual void Pause() = 0;
    // Reads the reply to what was sent last into `text` (left empty when nothing is read).
    // A checked reply must begin with the digit `expected` (0: any); a prompt must be a 334.
    virtual Reply Read(ISmtpConnection& connection, Take take, char expected,
                       std::string& text) = 0;
};

// The longest refusing reply line kept to tell the user why a mail did not go.
constexpr size_t kMaxKeptReplyLine = 200;

// What the replies read in a paced session say about its mail, judged over all of them as one
// stream in the order read. The paced reads never wait for a reply of their own, so a read may
// hold the reply before the one it follows, two replies, or part of one: only the stream
// tells. The mail was taken when a 354 line came and a 250 line after it with no refusal
// between (nothing is answered between DATA and "."). A refusal is a line whose code begins
// with 4 or 5, or the whole reply to a login prompt (ExpectPrompt) that is no 334; one after
// the mail was taken undoes nothing. The replies are counted off as they end (a line with no
// "-" after its code), so the reply to a prompt is known however the reads fell. Bounded: of
// each line only its code and its first bytes are kept, of all lines only the first refusal,
// and of the replies only the last lines of the first kMaxJudgedReplies; nothing sent (the
// credentials) ever comes here.
class CReplyEvidence {
public:
    // One read, as it came; an empty one is the server's close.
    void Add(const std::string& text);
    // Reply `number` (1: the greeting) answers a step of the login and must be a 334.
    void ExpectPrompt(size_t number);
    // A reply that the login expected a 334 for has come whole, and was something else.
    bool PromptRefused() const { return m_promptRefused; }
    // A part after the last line end counts as a line, as the server's last word.
    bool Taken() const { return WithPartLine().m_taken; }
    bool Refused() const { return WithPartLine().m_refused; }
    // The first refusing line: no line end, control bytes dropped, at most kMaxKeptReplyLine
    // bytes; empty without a refusal.
    std::string RefusingLine() const { return WithPartLine().m_refusal; }
    // The last line read, kept the same way: what a session that ended on a reply of another
    // form can show.
    std::string LastLine() const { return WithPartLine().m_lastLine; }
    // The server closed before the mail was taken: all it ever sent has been read then, so a
    // mail it took would have shown its 354 and 250.
    bool ClosedFirst() const { return m_closedFirst; }

    // More replies than a session has: a prompt beyond them goes unjudged.
    static constexpr size_t kMaxJudgedReplies = 32;

private:
    void EndLine();
    void JudgePrompt(const std::string& line);
    CReplyEvidence WithPartLine() const;

    std::string m_head;  // the current line's first bytes, as read: its code
    std::string m_line;  // the current line, control bytes dropped, bounded
    bool m_partLine = false;
    bool m_goAhead = false;  // a 354 came, and nothing refused since
    bool m_taken = false;
    bool m_refused = false;
    bool m_closedFirst = false;
    bool m_promptRefused = false;
    std::string m_refusal;
    std::string m_lastLine;
    size_t m_replyCount = 0;             // replies ended so far
    std::vector<std::string> m_replies;  // the last line of each, kept as m_lastLine is
    std::vector<size_t> m_prompts;       // the numbers of the replies that must be 334
};

// The failure mail's way: the fixed pauses, each reply taken as the dialogue says and written
// to the output, compared with nothing while the session runs but a login prompt's (a refusal
// there ends the login). What was read is judged afterwards (Evidence) to tell whether the
// server took the mail.
class CPacedReplies : public ISmtpReplyPolicy {
public:
    explicit CPacedReplies(const CMailSeams& seams) : m_seams(seams) {}
    void Pause() override;
    Reply Read(ISmtpConnection& connection, Take take, char expected, std::string& text) override;
    const CReplyEvidence& Evidence() const { return m_evidence; }

private:
    const CMailSeams& m_seams;
    CReplyEvidence m_evidence;
    size_t m_reads = 0;  // the number of the reply read last: 1 for the greeting
};

// The trial send's way: no fixed pauses (the replies pace it), every reply read whole, written
// to the output and checked; the last line read is kept.
class CCheckedReplies : public ISmtpReplyPolicy {
public:
    explicit CCheckedReplies(const CMailSeams& seams) : m_seams(seams) {}
    void Pause() override {}
    Reply Read(ISmtpConnection& connection, Take take, char expected, std::string& text) override;
    // The last line of the last reply read, without its line end.
    const std::string& LastReply() const { return m_lastReply; }

private:
    const CMailSeams& m_seams;
    std::string m_lastReply;
};

// One session for `account` sending `message`: the values are checked against their lines
// first, then a connection is opened through the seams, the steps run, and the connection is
// closed. This is the one place that closes a session's connection, on every way out.
CSessionEnd RunSmtpSession(const CMailAccount& account, const CSmtpMessage& message,
                           const CMailSeams& seams, ISmtpReplyPolicy& policy);

// The login alone, for the daily account check: connect, greeting, EHLO (and TLS as the port
// and method ask), the login, QUIT. No envelope and no message: nothing is sent to anyone.
CSessionEnd RunSmtpLoginCheck(const CMailAccount& account, const CMailSeams& seams,
                              ISmtpReplyPolicy& policy);

// The port of a port text: its leading decimal number, modulo 65536; no number gives 0.
uint16_t SmtpPortFromText(const std::string& text);
