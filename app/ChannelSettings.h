#pragma once
// What the window "通知先" checks before it stores, apart from its window: the words of each
// refusal, the warning of a plain http:// address, and the names in its lists. Portable,
// tested natively. Texts are code page 932.
#include "settings/ChatDestination.h"

#include <string>

// The kinds as the window's list names them, in the order of their numbers (0 "なし").
const char* ChannelKindLabel(ChatKind kind);

// Which field a refusal is about.
enum class ChannelField { kNone, kUrl, kToken };
struct CChannelRefusal {
    ChannelField field = ChannelField::kNone;
    std::string text;  // the box's words; empty when the destination may be stored
};
// Whether destination `destination` may be stored as typed; a destination of kind 0 always
// may (its address and token are kept for a later day).
CChannelRefusal CheckChannelAsTyped(const CChatDestination& destination);

// Under the address: where it goes ("送り先：hooks.slack.com"), or "" when it names no host.
std::string ChannelHostLine(const std::string& url);
// The warning of an address that is not encrypted (the webhook kind's http://), or "".
std::string ChannelWarningLine(ChatKind kind, const std::string& url);
