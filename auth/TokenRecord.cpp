#include "auth/TokenRecord.h"

#include "auth/TokenJson.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/SecureWipe.h"

#include <algorithm>

using namespace ProfileKeys;

COAuthTokenRecord::~COAuthTokenRecord() {
    WipeText(accessToken);
    WipeText(refreshToken);
}

std::string SerializeTokenRecord(const COAuthTokenRecord& record) {
    const std::string expiresAt = std::to_string(record.expiresAt);
    std::string text;
    // All of it at once: no growth leaves a copy of a token behind.
    text.reserve(sizeof "{\"refresh_token\":,\"access_token\":,\"expires_at\":}" +
                 JsonStringSize(record.refreshToken) + JsonStringSize(record.accessToken) +
                 expiresAt.size());
    text += "{\"refresh_token\":";
    AppendJsonString(text, record.refreshToken);
    text += ",\"access_token\":";
    AppendJsonString(text, record.accessToken);
    text += ",\"expires_at\":";
    text += expiresAt;
    text += '}';
    return text;
}

bool ParseTokenRecord(const std::string& text, COAuthTokenRecord& record) {
    CJsonMembers members;
    if (!ReadJsonObject(text, members)) return false;
    // Wiped first: a longer text assigned to a shorter one would free the old one unwiped.
    const auto textOf = [&members](const char* name, std::string& value) {
        WipeText(value);
        const auto found = members.find(name);
        if (found != members.end() && found->second.kind == CJsonMember::Kind::kString)
            value = found->second.text;
    };
    textOf("refresh_token", record.refreshToken);
    textOf("access_token", record.accessToken);
    const auto expires = members.find("expires_at");
    record.expiresAt =
        expires != members.end() && expires->second.kind == CJsonMember::Kind::kInteger
            ? expires->second.integer
            : 0;
    return !record.refreshToken.empty();
}

bool AccessTokenDue(const COAuthTokenRecord& record, int64_t now) {
    // An end at the clock's lower edge is long past, and not to be taken the margin from.
    return record.accessToken.empty() || record.expiresAt < INT64_MIN + kAccessTokenMarginSeconds ||
           now >= record.expiresAt - kAccessTokenMarginSeconds;
}

COAuthTokenRecord ApplyTokenAnswer(const COAuthTokenRecord& old, const CTokenAnswer& answer,
                                   int64_t now) {
    COAuthTokenRecord record;
    record.refreshToken = answer.refreshToken.empty() ? old.refreshToken : answer.refreshToken;
    record.accessToken = answer.accessToken;
    // No expires_in: an hour, the usual life of both providers' access tokens. The life is
    // clamped here too, whoever made the answer, and the end stops at the clock's upper edge.
    const int64_t life = answer.expiresIn > 0
                             ? std::min(std::max(answer.expiresIn, kMinAccessTokenLifeSeconds),
                                        kMaxAccessTokenLifeSeconds)
                             : 3600;
    record.expiresAt = now > INT64_MAX - life ? INT64_MAX : now + life;
    return record;
}

bool ReadTokenRecord(const IProfileStore& profile, int index, COAuthTokenRecord& record) {
    std::string text =
        profile.GetProfileSecret(kMailSection, MailAccountKey(kOAuthToken, index).c_str());
    const bool ok = ParseTokenRecord(text, record);
    WipeText(text);
    return ok;
}

bool WriteTokenRecord(IProfileStore& profile, int index, const COAuthTokenRecord& record) {
    std::string text = SerializeTokenRecord(record);
    const bool ok =
        profile.WriteProfileSecret(kMailSection, MailAccountKey(kOAuthToken, index).c_str(), text);
    WipeText(text);
    return ok;
}
