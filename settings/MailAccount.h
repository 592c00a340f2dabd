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

    uint32_t mailCheck = 0;  // as stored; the dialog ticks its box for 1 only
    std::string recipient;
    std::string sender;
    std::string server;
    std::string user;
    std::string password;
    std::string portText;
};

// The profile key of account `index`: "SmtpAcaunt" and 1 give "SmtpAcaunt2".
std::string MailAccountKey(const char* name, int index);

// Account `index` (0, 1, 2). Texts end at a NUL, as they would in a C buffer.
CMailAccount ReadMailAccount(const IProfileStore& profile, int index);
// Every value of account `index`; false when any write failed.
bool WriteMailAccount(IProfileStore& profile, int index, const CMailAccount& account);
