#pragma once
// The failure mail: one SMTP session per enabled account, paced by fixed pauses, replies
// read once each and never interpreted. Ports 465 and 587 carry the session inside TLS
// (from the first byte on 465, after STARTTLS on 587); every other port is plain. The mail
// settings dialog's test runs the same session with its replies checked. Portable: the
// outside world comes in through CMailSeams, so the same source serves Tovrel.exe,
// Pellquin.dll (SendMail_win.h gives the Winsock seams) and the native tests.
#include "mail/SmtpConnection.h"
#include "settings/MailAccount.h"
#include "settings/ProfileStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Lines sent are at most this long before their CR LF (a 1024-byte line buffer with CR LF
// and NUL). Values that would not fit are handled before anything is sent: a failure text is
// cut to its limit at a character boundary (it is only the mail's body); a user name,
// password, sender or recipient that is too long refuses the session (a cut one would log in
// as, or write to, someone else).
constexpr size_t kMaxSmtpLine = 1021;
constexpr size_t kMaxSmtpCredential = 765;  // Base64 form 1020 characters
constexpr size_t kMaxSmtpSender = 1009;     // "MAIL FROM:<%s>"
constexpr size_t kMaxSmtpRecipient = 1011;  // "RCPT TO:<%s>"
constexpr size_t kMaxFailureText = 1008;    // "Server Stop(%s)"
constexpr size_t kSmtpReceiveLimit = 1024;  // one receive takes at most this much
constexpr unsigned kSmtpPauseMilliseconds = 300;
// A reply read whole (the EHLO reply on port 587, every reply of a checked session) stops
// at this size; more is no reply that this client needs.
constexpr size_t kMaxSmtpWholeReply = 16 * 1024;

// The ports of mail submission over TLS (RFC 8314): TLS from the first byte, and STARTTLS.
constexpr uint16_t kSmtpImplicitTlsPort = 465;
constexpr uint16_t kSmtpStartTlsPort = 587;

// Where a session reaches outside itself. The first three must be set.
struct CMailSeams {
    // A fresh connection for each session.
    std::function<std::unique_ptr<ISmtpConnection>()> openConnection;
    // The fixed pause; a real session sleeps.
    std::function<void(unsigned milliseconds)> pause;
    // Each reply read, followed by a line feed; a real session writes to standard output.
    std::function<void(const std::string& text)> writeOutput;
    // Milliseconds from any fixed point, for a reply read in several parts; empty: the
    // steady clock.
    std::function<uint64_t()> clock;
    // A reply read in several parts must be whole within this, as a single read must.
    unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds;
};

// What a checked session (the test button's) found out about one account.
struct CMailTestResult {
    enum class Outcome {
        Accepted,      // the server answered 250 to the message's "."
        Refused,       // a reply other than the one expected; lastReply is its last line
        NotSent,       // refused before connecting: a value too long, or not allowed
        NoLogin,       // empty user name or password: no mail can go
        NoConnection,  // the name did not resolve, or the connection failed
        NoAnswer,      // no whole reply within the read bound, or the server closed
        Untrusted,     // the certificate was not trusted, expired or for another name
        TlsFailed,     // the TLS handshake failed, or the server did not answer it
    };
    Outcome outcome = Outcome::NotSent;
    std::string lastReply;  // last line of the last reply read, without its line end
};

// What the mail's one body line tells of: "Server Stop(" + text + ")" a server that does not
// answer, "Server Cert(" + text + ")" a certificate that ends soon. Both are as long.
enum class MailTopic { kServerStop, kServerCert };

// The mail client. A plain class: it is never run as a thread, every session runs on the
// caller's thread and blocks it (at least 21 pauses of 300 ms when it runs to its end).
// One object may serve several sessions one after another; it holds no session state.
class CSendMail {
public:
    CSendMail(const IProfileStore& profile, CMailSeams seams,
              MailTopic topic = MailTopic::kServerStop);

    // The whole session for account `index` (0, 1, 2), settings read from section "Info".
    // 0 when it ran to its end or ended while authenticating (empty user name or password,
    // failed read there); -1 for any other failure, a refused setting or a bad index.
    int SendByAccount(int index, std::string failureText);
    // The same session with the values given rather than read from the profile.
    int SendAccount(CMailAccount account, std::string failureText);
    // The same dialogue for the test button, with every reply read whole and checked: a
    // reply other than the expected one ends the session (with QUIT). No fixed pauses: the
    // replies pace it. The monitor's mail never comes here.
    CMailTestResult TestAccount(CMailAccount account, std::string failureText);

    // `line` with CR LF in one send; the outcome is not examined.
    void SendLine(ISmtpConnection& socket, const std::string& line);
    // Pause, then one bounded receive. A failed receive closes the socket, releases the
    // library and gives 0; otherwise the reply goes to the output and the result is 1
    // (a closed peer, giving no bytes, is a success).
    int ReceiveReply(ISmtpConnection& socket);
    // SendLine, then ReceiveReply.
    int SendCommand(ISmtpConnection& socket, const std::string& line);

    // RFC 4648 Base64 with "=" padding and no line breaks; bytes taken as 0 to 255.
    static std::string EncodeBase64(const std::string& input);

private:
    struct CRun;  // one session: its connection, account and, when checked, its findings

    int RunSession(CMailAccount& account, std::string failureText, CMailTestResult* check);
    void Pause();
    void Pause(const CRun& run);  // none in a checked session
    // Reads a reply: one receive after a pause (ReceiveReply), unless the session is checked or
    // `whole`; then the whole reply, bounded, and (when checked) its first digit must be
    // `expected` (0: anything). False when the session has ended: socket closed, library
    // released.
    bool Read(CRun& run, char expected, bool whole = false, std::string* reply = nullptr);
    // SendCommand for the monitor's mail; for a checked session the line, then Read.
    bool Exchange(CRun& run, const std::string& line, char expected);
    bool ReadWholeReply(ISmtpConnection& socket, std::string& reply);
    // Port 587: the EHLO reply read whole; STARTTLS when offered, then EHLO inside TLS.
    bool SecureAfterEhlo(CRun& run, const std::string& ehloLine);
    bool StartTls(CRun& run);
    uint64_t Now() const;

    const IProfileStore& m_profile;
    CMailSeams m_seams;
    MailTopic m_topic;
};

// A session for every account whose "MailCheck1".."MailCheck3" is not 0, in that order,
// through one CSendMail; results are ignored and a failed session does not stop the next.
void NotifyByMail(const IProfileStore& profile, std::string failureText, const CMailSeams& seams,
                  MailTopic topic = MailTopic::kServerStop);

// The port of a port text: its leading decimal number, modulo 65536; no number gives 0.
uint16_t SmtpPortFromText(const std::string& text);
