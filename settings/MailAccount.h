#pragma once
// One mail account of the profile as a whole: read once and written once, by the mail session
// and by the mail settings dialog alike. An account wipes its password when it goes.
#include <cstdint>
#include <string>

class IProfileStore;

constexpr int kMailAccountCount = 3;

struct CMailAccount {
    CMailAccount() = default;
    CMailAccount(const CMailAccount&) = default;
    CMailAccount(CMailAccount&&) = default;
    CMailAccount& operator=(const CMailAccount&) = default;
    CMailAccount& operator=(CMailAccount&&) = default;
    ~CMailAccount();

    // How the session logs in, as stored under "AuthMethod1".."AuthMethod3".
    enum AuthMethod : uint32_t {
        kAuthPassword = 0,   // AUTH LOGIN with the user name and password
        kAuthNone = 1,       // no AUTH at all (a relay that takes mail from its network)
        kAuthMicrosoft = 2,  // AUTH XOAUTH2 with a token from a Microsoft sign-in
        kAuthGoogle = 3,     // AUTH XOAUTH2 with a token from a Google sign-in
        // No SMTP at all: the message goes to Microsoft Graph's sendMail with a token from a
        // Microsoft sign-in (Microsoft 365 tenants have SMTP AUTH off unless an admin turns
        // it on).
        kAuthGraph = 4,
    };

    int index = -1;          // which account of the profile (0, 1, 2): whose sign-in it uses
    uint32_t mailCheck = 0;  // as stored; the dialog ticks its box for 1 only
    uint32_t authMethod = kAuthPassword;  // as stored: a value of no method refuses the session
    std::string recipient;
    std::string sender;
    std::string server;
    std::string user;
    std::string password;
    std::string portText;
    // Method 4: the account's Graph sendMail address as stored ("GraphSendUrl1"...), empty
    // for Graph's own. Only the profile sets it: the dialog neither shows nor writes it.
    std::string graphSendUrl;
};

// The profile key of account `index`: "SmtpAcaunt" and 1 give "SmtpAcaunt2".
std::string MailAccountKey(const char* name, int index);

// Account `index`'s login method as stored (0 when missing); the one reading of it, for the
// account and for the OAuth registration alike.
uint32_t ReadMailAuthMethod(const IProfileStore& profile, int index);
// The methods that sign in (and keep tokens): Microsoft and Google over SMTP, and Graph.
inline bool IsOAuthMethod(uint32_t method) {
    return method == CMailAccount::kAuthMicrosoft || method == CMailAccount::kAuthGoogle ||
           method == CMailAccount::kAuthGraph;
}
// The methods that sign in at Microsoft: its endpoints, its tenant and a scope in each request.
inline bool IsMicrosoftMethod(uint32_t method) {
    return method == CMailAccount::kAuthMicrosoft || method == CMailAccount::kAuthGraph;
}

// Account `index` (0, 1, 2). Texts end at a NUL, as they would in a C buffer.
CMailAccount ReadMailAccount(const IProfileStore& profile, int index);
// Every value of account `index` but the Graph address; false when any write failed.
bool WriteMailAccount(IProfileStore& profile, int index, const CMailAccount& account);
