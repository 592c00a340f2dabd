// The window "通知先"'s rules apart from its window: which destination may be stored as typed
// and what the refusal says, the host shown in place of the address, the warning of http://.
#include "app/ChannelSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number is fixed at 3, so a refusal that names its destination must say 通知先3, as the empty
// Slack address below expects.
CChatDestination Typed(ChatKind kind, std::string url, std::string token = "") {
    CChatDestination destination;
    destination.number = 3;
    destination.kind = static_cast<uint32_t>(kind);
    destination.url = std::move(url);
    destination.token = std::move(token);
    return destination;
}

TEST(ChannelSettings, WhatMayBeStoredAndWhatTheRefusalSays) {
    struct Case {
        CChatDestination typed;
        ChannelField field;
        // Empty for a destination that may be stored; the refusal's text must then be empty too.
        const char* words;  // a part of the refusal
    };
    // A destination of kind kNone passes even with a broken address. The long address is 10 +
    // 2,048 = 2,058 bytes, past the limit its refusal names. The Chatwork rows share one good
    // address, so the token alone decides them.
    const std::vector<Case> cases = {
        {Typed(ChatKind::kNone, "not an address\r\n"), ChannelField::kNone, ""},
        {Typed(ChatKind::kSlack, "https://hooks.slack.com/services/T/B/k"), ChannelField::kNone,
         ""},
        {Typed(ChatKind::kWebhook, "http://127.0.0.1:8080/hook"), ChannelField::kNone, ""},
        {Typed(ChatKind::kSlack, ""), ChannelField::kUrl, "通知先3（Slack）のアドレスを入力"},
        {Typed(ChatKind::kTeams, "http://x.example/hook"), ChannelField::kUrl, "https://"},
        {Typed(ChatKind::kWebhook, "ftp://x.example/hook"), ChannelField::kUrl, "http://"},
        {Typed(ChatKind::kDiscord, "https://x/" + std::string(2048, 'a')), ChannelField::kUrl,
         "2,048バイト"},
        {Typed(ChatKind::kDiscord, "https://x/a b"), ChannelField::kUrl, "空白"},
        {Typed(ChatKind::kGoogleChat, "https://x/a\r\n"), ChannelField::kUrl, "改行"},
        {Typed(ChatKind::kChatwork, "https://api.chatwork.com/v2/rooms/1/messages"),
         ChannelField::kToken, "APIトークンを入力"},
        {Typed(ChatKind::kChatwork, "https://api.chatwork.com/v2/rooms/1/messages", "t\r\nX: y"),
         ChannelField::kToken, "トークンに改行"},
        {Typed(ChatKind::kChatwork, "https://api.chatwork.com/v2/rooms/1/messages", "abc123"),
         ChannelField::kNone, ""},
    };
    for (const Case& c : cases) {
        // Cut to 50 characters to keep the long address out of the trace; the Chatwork rows
        // therefore show the same trace.
        SCOPED_TRACE(c.typed.url.substr(0, 50));
        const CChannelRefusal refusal = CheckChannelAsTyped(c.typed);
        EXPECT_EQ(refusal.field, c.field);
        // Finding an empty string succeeds at position 0 in whatever text is searched, so the
        // search below would pass even on a refusal; accepted rows need the exact comparison.
        if (*c.words == '\0')
            EXPECT_EQ(refusal.text, "");
        else
            EXPECT_NE(refusal.text.find(c.words), std::string::npos) << refusal.text.size();
    }
}

TEST(ChannelSettings, OnlyTheHostOfAnAddressIsShownAndHttpIsWarnedOf) {
    EXPECT_EQ(ChannelHostLine("https://hooks.slack.com/services/T0/B0/SECRETKEY"),
              "送り先：hooks.slack.com");
    // User name, password, port, path and query are all dropped, since each may hold a secret or
    // distract from the host.
    EXPECT_EQ(ChannelHostLine("https://me:pw@example.test:8443/x?key=1"), "送り先：example.test");
    EXPECT_EQ(ChannelHostLine(""), "");
    EXPECT_EQ(ChannelWarningLine(ChatKind::kWebhook, "https://x/"), "");
    EXPECT_NE(ChannelWarningLine(ChatKind::kWebhook, "http://x/"), "");
    EXPECT_EQ(ChannelWarningLine(ChatKind::kSlack, "http://x/"), "");
    // Running up to kChatKindCount covers a kind added later once the count includes it.
    for (uint32_t kind = 0; kind < kChatKindCount; ++kind)
        EXPECT_STRNE(ChannelKindLabel(static_cast<ChatKind>(kind)), "");
}

}  // namespace
