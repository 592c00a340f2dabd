#include "tests/support/GraphPeer_win.h"

#include "settings/MailAccount.h"
#include "settings/ProfileStore.h"
#include "tests/support/OAuthMailServer_win.h"
#include "tests/support/TlsPeer_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace graphpeer {

namespace {

std::string Dir() { return tlspeer::PeerDir() + "graph\\"; }

}  // namespace

std::string HostileUrl(const std::string& mode) {
    return "https://localhost:18700/" + mode + "/v1.0/me/sendMail";
}

bool TrustTestAuthority() { return tlspeer::TrustAuthorityFile(Dir() + "ca.der"); }

bool SetControl(const std::string& name, const std::string& text) {
    return tlspeer::WriteControlFile(Dir() + name, text);
}

std::vector<int> SavedMail() {
    std::vector<int> numbers;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((Dir() + "mail\\*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return numbers;
    do {
        numbers.push_back(std::atoi(found.cFileName));
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string MailData(int number) {
    return tlspeer::ReadWhole(Dir() + "mail\\" + std::to_string(number) + ".eml");
}

std::string MailRecord(int number) {
    return tlspeer::ReadWhole(Dir() + "mail\\" + std::to_string(number) + ".json");
}

std::string Requests() { return tlspeer::ReadWhole(Dir() + "requests.log"); }
std::string Streams() { return tlspeer::ReadWhole(Dir() + "streams.log"); }

COAuthOutcome SetUpGraphAccount(IProfileStore& profile, int index, const std::string& sender,
                                const std::string& recipient, const std::string& sendUrl) {
    auto key = [&](const char* name) { return MailAccountKey(name, index); };
    profile.WriteProfileInt("Info", key("MailCheck").c_str(), 1);
    profile.WriteProfileString("Info", key("FromMail").c_str(), sender);
    profile.WriteProfileString("Info", key("Mail").c_str(), recipient);
    profile.WriteProfileString("Info", key("GraphSendUrl").c_str(), sendUrl);
    return oauthpeer::SignInAtPeer(profile, index, CMailAccount::kAuthGraph);
}

}  // namespace graphpeer
