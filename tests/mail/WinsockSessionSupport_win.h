#pragma once
// The Winsock session's test kit: an account for the in-process scripted server on
// 127.0.0.1, the deliverables' seams without the fixed pauses, and the bytes a server receives
// from a whole session (the mail's Date and Message-ID matched by their form).
#include "mail/SendMail_win.h"
#include "settings/MemoryProfileStore.h"
#include "tests/support/FailureMailForm.h"
#include "tests/support/ScriptedTcpServer_win.h"

#include <winsock2.h>

#include <string>
#include <vector>

struct CAccount {
    std::string server = "127.0.0.1";
    std::string port;  // empty: the server's
    std::string user = "tovrel";
    std::string password = "secret";
    std::string sender = "watch@tovrel.test";
    std::string recipient = "admin@tovrel.test";
};

// Account `index` of `store` set to `account`, at `serverPort` unless the account names a port.
inline void Configure(CMemoryProfileStore& store, int index, const CAccount& account,
                      const std::string& serverPort) {
    const auto key = [index](const char* name) { return MailAccountKey(name, index); };
    store.WriteProfileString("Info", key("StmpMail").c_str(), account.server);
    store.WriteProfileString("Info", key("SmtpPortNo").c_str(),
                             account.port.empty() ? serverPort : account.port);
    store.WriteProfileString("Info", key("SmtpAcaunt").c_str(), account.user);
    store.WriteProfileSecret("Info", key("SmtpPassword").c_str(), account.password);
    store.WriteProfileString("Info", key("FromMail").c_str(), account.sender);
    store.WriteProfileString("Info", key("Mail").c_str(), account.recipient);
}

// Winsock as in the deliverables, but without the 300 ms pauses, and with the replies kept.
struct CFastSeams {
    explicit CFastSeams(unsigned replyWait = 10000) : seams(WinsockMailSeams(replyWait)) {
        seams.pause = [this](unsigned) { ++pauses; };
        seams.writeOutput = [this](const std::string& text) { output.push_back(text); };
    }
    std::string AllOutput() const {
        std::string all;
        for (const std::string& text : output) all += text;
        return all;
    }
    CMailSeams seams;
    int pauses = 0;
    std::vector<std::string> output;
};

// What the server receives from a session that runs to its end, with its Date and
// Message-ID lines masked (compare with mailform::WithVaryingHeadersMasked of what came).
inline std::string CompleteDialogue(const std::string& userLine, const std::string& passwordLine,
                                    const std::string& sender, const std::string& recipient,
                                    const std::string& text) {
    return "EHLO " + LocalHostName() + "\r\n" + "AUTH LOGIN\r\n" + userLine + "\r\n" +
           passwordLine + "\r\n" + "MAIL FROM:<" + sender + ">\r\n" + "RCPT TO:<" + recipient +
           ">\r\n" + "DATA\r\n" +
           mailform::FailureMail(sender, recipient, "us-ascii", "Server Stop(" + text + ")\r\n") +
           ".\r\n" + "QUIT\r\n";
}

// What `server` received on connection `index`, its Date and Message-ID lines masked.
inline std::string MaskedReceived(const CScriptedTcpServer& server, size_t index) {
    return mailform::WithVaryingHeadersMasked(server.Received(index));
}
