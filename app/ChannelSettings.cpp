/*
 * Judges a chat destination as typed and supplies the texts its window shows, without touching any
 * control. CheckChannelAsTyped tests the address first, then the token, and returns at the first
 * problem with both the words and the field to blame. The remaining functions turn a kind or an
 * address into a label or line, empty when there is nothing to say.
 */
#include "app/ChannelSettings.h"

#include "notify/ChatPayload.h"

const char* ChannelKindLabel(ChatKind kind) {
    switch (kind) {
    case ChatKind::kNone:
        return "なし";
    case ChatKind::kTeams:
        return "Microsoft Teams（ワークフロー）";
    case ChatKind::kSlack:
        return "Slack";
    case ChatKind::kGoogleChat:
        return "Google Chat";
    case ChatKind::kDiscord:
        return "Discord";
    case ChatKind::kChatwork:
        return "Chatwork";
    case ChatKind::kWebhook:
        return "Webhook（JSON）";
    }
    // Reached for a number that is none of the listed kinds.
    return "";
}

CChannelRefusal CheckChannelAsTyped(const CChatDestination& destination) {
    CChannelRefusal refusal;
    const ChatKind kind = destination.Kind();
    if (kind == ChatKind::kNone) return refusal;
    const std::string name = ChatDestinationName(destination);
    // Set ahead of the switch, so that each refusal inside it points at the address.
    refusal.field = ChannelField::kUrl;
    switch (CheckChatUrl(kind, destination.url)) {
    case ChatUrlProblem::kNone:
        break;
    case ChatUrlProblem::kEmpty:
        refusal.text = name + "のアドレスを入力してください。";
        return refusal;
    case ChatUrlProblem::kNotHttps:
        refusal.text =
            name + (kind == ChatKind::kWebhook
                        ? "のアドレスは https:// か http:// で始まるURLを入力してください。"
                        : "のアドレスは https:// で始まるURLを入力してください。");
        return refusal;
    case ChatUrlProblem::kTooLong:
        refusal.text = name + "のアドレスが長すぎます（2,048バイトまで）。";
        return refusal;
    case ChatUrlProblem::kBadCharacter:
        refusal.text = name + "のアドレスに空白、改行、制御文字、全角文字は使えません。";
        return refusal;
    }
    refusal.field = ChannelField::kToken;
    // Of all the kinds, only Chatwork is refused for an empty token.
    if (kind == ChatKind::kChatwork && destination.token.empty()) {
        refusal.text = name + "のAPIトークンを入力してください。";
        return refusal;
    }
    if (!IsHeaderSafeToken(destination.token)) {
        refusal.text = name + "のトークンに改行、制御文字、全角文字は使えません。";
        return refusal;
    }
    // Both checks passed: take back the kToken set above.
    refusal.field = ChannelField::kNone;
    return refusal;
}

std::string ChannelHostLine(const std::string& url) {
    const std::string host = ChatUrlHost(url);
    bool plain = !host.empty();
    // One blank or control character drops the whole line. The cast matters where char is signed:
    // byte 0x83 would compare as -125 and be taken for a control character.
    for (char c : host) plain &= static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
    return plain ? "送り先：" + host : std::string();
}

std::string ChannelWarningLine(ChatKind kind, const std::string& url) {
    if (kind == ChatKind::kWebhook && IsPlainHttpUrl(url))
        return "注意：http:// は暗号化されません。通知の内容とトークンが経路で読まれます。";
    return std::string();
}
