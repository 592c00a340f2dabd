#include "settings/MailAccount.h"

#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/PlainText.h"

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
    account.password =
        UpToNul(profile.GetProfileSecret(kMailSection, MailAccountKey(kPassword, index).c_str()));
    account.portText = ReadText(profile, kPortText, index, kDefaultPortText);
    return account;
}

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
    return written;
}

void WipeText(std::string& text) {
    volatile char* bytes = text.empty() ? nullptr : &text[0];
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
    text.clear();
}
