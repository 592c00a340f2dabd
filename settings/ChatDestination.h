#pragma once
// One chat or webhook destination of the profile ("Notify", N = 1 to 5), read and written
// whole, and the rules its address must keep. The window "通知先" and the channel that posts
// read it the same way. A destination wipes its address and token when it goes: both are keys.
#include "settings/ProfileKeys.h"

#include <cstdint>
#include <string>

class IProfileStore;

enum class ChatKind : uint32_t {
    kNone = 0,
    kTeams = 1,       // a Microsoft Teams Workflows webhook: one Adaptive Card
    kSlack = 2,       // an incoming webhook: {"text": ...}
    kGoogleChat = 3,  // a space's webhook: {"text": ...}
    kDiscord = 4,     // a channel's webhook: {"content": ...}
    kChatwork = 5,    // POST .../v2/rooms/<room>/messages, X-ChatWorkToken, form field body
    kWebhook = 6,     // a JSON object of the notice's fields, for a program of the user's
};
constexpr uint32_t kChatKindCount = 7;

// "Microsoft Teams", "Slack", ... in code page 932 (the window's list and the failures' words);
// "" for kNone or a value of no kind.
const char* ChatKindName(ChatKind kind);

struct CChatDestination {
    CChatDestination() = default;
    CChatDestination(const CChatDestination&) = default;
    CChatDestination& operator=(const CChatDestination&) = default;
    ~CChatDestination();

    int number = 1;  // 1 to kChannelCount
    // As stored: a value of no kind is not posted to.
    uint32_t kind = 0;
    std::string url;
    std::string token;
    uint32_t notices = ProfileKeys::kAllChannelNotices;

    ChatKind Kind() const {
        return kind < kChatKindCount ? static_cast<ChatKind>(kind) : ChatKind::kNone;
    }
};

// The profile key of destination `number`: "ChannelUrl" and 2 give "ChannelUrl2".
std::string ChatDestinationKey(const char* name, int number);
// The kind alone, as stored (0 when missing): whether the destination is set up at all.
uint32_t ReadChatKind(const IProfileStore& profile, int number);
// The notices it hears, as stored (missing: all).
uint32_t ReadChatNotices(const IProfileStore& profile, int number);
CChatDestination ReadChatDestination(const IProfileStore& profile, int number);
// Every value; the address and the token protected. False when any write failed.
bool WriteChatDestination(IProfileStore& profile, const CChatDestination& destination);

// What is wrong with an address for a kind, if anything.
enum class ChatUrlProblem {
    kNone,
    kEmpty,
    kNotHttps,      // not https:// with a host after it (nor http:// for the webhook)
    kTooLong,       // more than kChatUrlMaxBytes
    kBadCharacter,  // a blank, CR, LF, another control byte or a byte past ASCII
};
constexpr size_t kChatUrlMaxBytes = 2048;
ChatUrlProblem CheckChatUrl(ChatKind kind, const std::string& url);
// True for an http:// address (the webhook kind alone may have one): the window warns of it.
bool IsPlainHttpUrl(const std::string& url);
// The host of an address ("https://hooks.slack.com/services/..." gives "hooks.slack.com"),
// which may be shown where the address itself, with its key, may not. "" when there is none.
std::string ChatUrlHost(const std::string& url);
// A token fit for a header: no control byte, no byte past ASCII.
bool IsHeaderSafeToken(const std::string& token);
