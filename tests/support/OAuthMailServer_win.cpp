#include "tests/support/OAuthMailServer_win.h"

#include "auth/OAuthSignIn_win.h"
#include "mail/SendMail_win.h"
#include "settings/MailAccount.h"
#include "settings/ProfileStore.h"
#include "tests/support/OAuthPeer_win.h"

#include <vector>

namespace oauthpeer {

COAuthOutcome SignInWithMicrosoftAtPeer(IProfileStore& profile, int index) {
    return SignInAtPeer(profile, index, CMailAccount::kAuthMicrosoft);
}

COAuthOutcome SignInAtPeer(IProfileStore& profile, int index, uint32_t method) {
    COAuthClient client = DefaultOAuthClient(method);
    client.clientId = "ms-client";
    if (!WriteOAuthClient(profile, index, client)) return COAuthOutcome::kNotStored;
    const std::string n(1, static_cast<char>('1' + index));
    profile.WriteProfileString("Info", ("OAuthAuthorizeUrl" + n).c_str(), kAuthorizeUrl);
    profile.WriteProfileString("Info", ("OAuthTokenUrl" + n).c_str(), kTokenUrl);
    CBrowserStandIn browser(CBrowserStandIn::Mode::kFollow);
    COAuthSeams seams;
    seams.exchangeMilliseconds = 4000;
    seams.signInMilliseconds = 8000;
    seams.openBrowser = [&browser](const std::string& url) { return browser.Open(url); };
    const COAuthOutcome outcome =
        SignInAccount(profile, index, ReadOAuthClient(profile, index), seams);
    browser.Join();
    return outcome;
}

// The settings are written before the sign-in and stay in the profile even when it fails; only the
// sign-in's outcome is returned.
COAuthOutcome SetUpSignedInAccount(IProfileStore& profile, int index, const std::string& user,
                                   const std::string& sender, const std::string& recipient) {
    const std::string n(1, static_cast<char>('1' + index));
    auto key = [&](const char* name) { return std::string(name) + n; };
    profile.WriteProfileInt("Info", key("MailCheck").c_str(), 1);
    profile.WriteProfileInt("Info", key("AuthMethod").c_str(), CMailAccount::kAuthMicrosoft);
    profile.WriteProfileString("Info", key("StmpMail").c_str(), "localhost");
    profile.WriteProfileString("Info", key("SmtpPortNo").c_str(), "465");
    profile.WriteProfileString("Info", key("SmtpAcaunt").c_str(), user.c_str());
    profile.WriteProfileString("Info", key("FromMail").c_str(), sender.c_str());
    profile.WriteProfileString("Info", key("Mail").c_str(), recipient.c_str());
    return SignInWithMicrosoftAtPeer(profile, index);
}

std::string Xoauth2Line(const std::string& user, const std::string& token) {
    // "\x01" stands in a literal of its own: directly before "auth", the "a" would be read as
    // another hex digit.
    return "AUTH XOAUTH2 " +
           CSendMail::EncodeBase64("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01") +
           "\r\n";
}

void CWithdrawnTokens::Add(const std::string& token) {
    std::lock_guard<std::mutex> hold(lock);
    tokens.insert(token);
}

bool CWithdrawnTokens::Has(const std::string& token) {
    std::lock_guard<std::mutex> hold(lock);
    return tokens.count(token) != 0;
}

CServerScript TakingLiveXoauth2(const std::string& user,
                                std::shared_ptr<CWithdrawnTokens> withdrawn) {
    CSmtpReplies replies;
    replies.ehlo = "250-127.0.0.1 scripted\r\n250-STARTTLS\r\n250 AUTH XOAUTH2\r\n";
    ScriptedReply base = SmtpReplyScript(replies);
    CServerScript script;
    // The script owns copies of all it needs, and the shared pointer keeps the withdrawn set alive
    // as long as the script.
    script.reply = [base, user, withdrawn](const std::string& line) mutable -> std::string {
        if (line.rfind("AUTH XOAUTH2", 0) != 0) return base(line);
        // The list is read anew for each attempt, so a token issued after the server started is
        // accepted too. The line arrives without its CR LF, which is added back for the
        // comparison.
        for (const std::string& token : Issued("access_token"))
            if (line + "\r\n" == Xoauth2Line(user, token) && !withdrawn->Has(token))
                return "235 2.7.0 Authentication successful\r\n";
        return "535 5.7.3 Authentication unsuccessful\r\n";
    };
    return script;
}

}  // namespace oauthpeer
