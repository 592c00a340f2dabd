/*
 * Moves one mail account between the profile and a CMailAccount, value by value, under keys that
 * end in the account's digit. Plain texts go through two small helpers that share the section and
 * the key building; the password takes the store's secret calls instead. Numbers and texts are
 * carried as stored, with no check of their meaning here, so whoever uses the account must judge
 * them.
 */
#include "settings/MailAccount.h"

#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

using namespace ProfileKeys;

namespace {

std::string ReadText(const IProfileStore& profile, const char* name, int index,
                     const char* defaultValue) {
    return UpToNul(
        profile.GetProfileString(kMailSection, MailAccountKey(name, index).c_str(), defaultValue));
}

bool WriteText(IProfileStore& profile, const char* name, int index, const std::string& value) {
    return profile.WriteProfileString(kMailSection, MailAccountKey(name, index).c_str(), value);
}

}  // namespace

// `index` counts from 0 but the key's digit from 1: index 2 gives '1' + 2 = '3'. The sum is a
// single character, so it is a digit only for 0 to 8.
std::string MailAccountKey(const char* name, int index) {
    return std::string(name) + static_cast<char>('1' + index);
}

CMailAccount ReadMailAccount(const IProfileStore& profile, int index) {
    CMailAccount account;
    account.mailCheck =
        profile.GetProfileInt(kMailSection, MailAccountKey(kMailCheck, index).c_str(), 0);
    account.recipient = ReadText(profile, kRecipient, index, "");
    account.sender = ReadText(profile, kSender, index, "");
    account.server = ReadText(profile, kServer, index, "");
    account.user = ReadText(profile, kUserName, index, "");
    // Copied out of the store's text, which is then wiped: a move would leave a short
    // password's bytes behind in it.
    std::string secret =
        profile.GetProfileSecret(kMailSection, MailAccountKey(kPassword, index).c_str());
    // Without a NUL, find gives npos and the whole secret is taken.
    account.password.assign(secret, 0, secret.find('\0'));
    WipeText(secret);
    account.portText = ReadText(profile, kPortText, index, kDefaultPortText);
    account.authMethod = ReadMailAuthMethod(profile, index);
    account.graphSendUrl = ReadText(profile, kGraphSendUrl, index, "");
    account.index = index;
    return account;
}

uint32_t ReadMailAuthMethod(const IProfileStore& profile, int index) {
    return profile.GetProfileInt(kMailSection, MailAccountKey(kAuthMethod, index).c_str(), 0);
}

// The parameter `index` alone picks the keys; account.index is not looked at. Each write is tried
// even after an earlier one failed, so a false result can leave the profile partly updated.
bool WriteMailAccount(IProfileStore& profile, int index, const CMailAccount& account) {
    bool written = WriteText(profile, kRecipient, index, account.recipient);
    written &= WriteText(profile, kSender, index, account.sender);
    written &= WriteText(profile, kServer, index, account.server);
    written &= WriteText(profile, kUserName, index, account.user);
    written &= profile.WriteProfileSecret(kMailSection, MailAccountKey(kPassword, index).c_str(),
                                          account.password);
    written &= WriteText(profile, kPortText, index, account.portText);
    written &= profile.WriteProfileInt(kMailSection, MailAccountKey(kMailCheck, index).c_str(),
                                       account.mailCheck);
    written &= profile.WriteProfileInt(kMailSection, MailAccountKey(kAuthMethod, index).c_str(),
                                       account.authMethod);
    return written;
}

// Each copy of an account holds password bytes of its own, so the wipe has to run for each one.
CMailAccount::~CMailAccount() { WipeText(password); }
