/*
 * Stores and loads one chat destination under numbered profile keys, and judges whether its
 * address and token are fit for use. The readers and the writer build their keys through the same
 * function, so a value is found again under the name it was saved with. Kind and notice mask pass
 * through as raw numbers. Neither reading nor writing checks the address: a caller asks
 * CheckChatUrl for that, which in turn needs ChatUrlHost to find a host.
 */
#include "settings/ChatDestination.h"

#include "settings/ProfileStore.h"
#include "text/SecureWipe.h"

#include <cctype>

using namespace ProfileKeys;

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        // The cast keeps bytes past ASCII from reaching tolower as negative numbers, for which its
        // behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Copied out of the store's text, which is then wiped: a move would leave a short secret's
// bytes behind in it.
std::string ReadSecret(const IProfileStore& profile, const char* name, int number) {
    std::string stored =
        profile.GetProfileSecret(kNotifySection, ChatDestinationKey(name, number).c_str());
    std::string secret(stored, 0, stored.find('\0'));
    WipeText(stored);
    return secret;
}

}  // namespace

const char* ChatKindName(ChatKind kind) {
    switch (kind) {
    case ChatKind::kTeams:
        return "Microsoft Teams";
    case ChatKind::kSlack:
        return "Slack";
    case ChatKind::kGoogleChat:
        return "Google Chat";
    case ChatKind::kDiscord:
        return "Discord";
    case ChatKind::kChatwork:
        return "Chatwork";
    case ChatKind::kWebhook:
        return "Webhook";
    case ChatKind::kNone:
        break;
    }
    return "";
}

CChatDestination::~CChatDestination() {
    WipeText(url);
    WipeText(token);
}

std::string ChatDestinationKey(const char* name, int number) {
    return std::string(name) + std::to_string(number);
}

uint32_t ReadChatKind(const IProfileStore& profile, int number) {
    return profile.GetProfileInt(kNotifySection, ChatDestinationKey(kChannelKind, number).c_str(),
                                 0);
}

uint32_t ReadChatNotices(const IProfileStore& profile, int number) {
    return profile.GetProfileInt(
        kNotifySection, ChatDestinationKey(kChannelNotices, number).c_str(), kAllChannelNotices);
}

CChatDestination ReadChatDestination(const IProfileStore& profile, int number) {
    CChatDestination destination;
    destination.number = number;
    destination.kind = ReadChatKind(profile, number);
    destination.notices = ReadChatNotices(profile, number);
    destination.url = ReadSecret(profile, kChannelUrl, number);
    destination.token = ReadSecret(profile, kChannelToken, number);
    return destination;
}

bool WriteChatDestination(IProfileStore& profile, const CChatDestination& destination) {
    const int n = destination.number;
    bool written = profile.WriteProfileInt(
        kNotifySection, ChatDestinationKey(kChannelKind, n).c_str(), destination.kind);
    // &= still evaluates its right side after a failure, so one failed write does not keep the
    // later ones from being tried; values already stored stay stored.
    written &= profile.WriteProfileSecret(
        kNotifySection, ChatDestinationKey(kChannelUrl, n).c_str(), destination.url);
    written &= profile.WriteProfileSecret(
        kNotifySection, ChatDestinationKey(kChannelToken, n).c_str(), destination.token);
    written &= profile.WriteProfileInt(
        kNotifySection, ChatDestinationKey(kChannelNotices, n).c_str(), destination.notices);
    return written;
}

bool IsPlainHttpUrl(const std::string& url) { return StartsWithNoCase(url, "http://"); }

// Only the first problem met is told: an address that is both too long and holds a blank gives
// kTooLong. Exactly kChatUrlMaxBytes still passes.
ChatUrlProblem CheckChatUrl(ChatKind kind, const std::string& url) {
    if (url.empty()) return ChatUrlProblem::kEmpty;
    if (url.size() > kChatUrlMaxBytes) return ChatUrlProblem::kTooLong;
    for (char c : url) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return ChatUrlProblem::kBadCharacter;
    }
    const bool https = StartsWithNoCase(url, "https://");
    const bool http = kind == ChatKind::kWebhook && IsPlainHttpUrl(url);
    if (!https && !http) return ChatUrlProblem::kNotHttps;
    if (ChatUrlHost(url).empty()) return ChatUrlProblem::kNotHttps;
    return ChatUrlProblem::kNone;
}

std::string ChatUrlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    // A user and password before "@" are keys too, never part of what is shown.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // An IPv6 literal has colons of its own, so it is taken up to its bracket before the port cut:
    // "[::1]:443" gives "[::1]".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
    return authority;
}

// A blank is allowed here, unlike in an address, and an empty token passes.
bool IsHeaderSafeToken(const std::string& token) {
    for (char c : token) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) return false;
    }
    return true;
}
