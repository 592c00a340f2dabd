#include "auth/TokenRecord.h"

#include "auth/TokenJson.h"
#include "settings/MailAccount.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/SecureWipe.h"

using namespace ProfileKeys;

COAuthTokenRecord::~COAuthTokenRecord() {
    WipeText(accessToken);
    WipeText(refreshToken);
}

std::string SerializeTokenRecord(const COAuthTokenRecord& record) {
    nlohmann::json json = {{"refresh_token", record.refreshToken},
                           {"access_token", record.accessToken},
                           {"expires_at", record.expiresAt}};
    std::string text = json.dump();
    WipeJsonStrings(json);
    return text;
}

bool ParseTokenRecord(const std::string& text, COAuthTokenRecord& record) {
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    bool ok = false;
    if (!json.is_discarded() && json.is_object()) {
        record.refreshToken = JsonStringField(json, "refresh_token");
        record.accessToken = JsonStringField(json, "access_token");
        const auto expires = json.find("expires_at");
        record.expiresAt =
            expires != json.end() && expires->is_number_integer() ? expires->get<int64_t>() : 0;
        ok = !record.refreshToken.empty();
    }
    WipeJsonStrings(json);
    return ok;
}

bool AccessTokenDue(const COAuthTokenRecord& record, int64_t now) {
    return record.accessToken.empty() || now >= record.expiresAt - kAccessTokenMarginSeconds;
}

COAuthTokenRecord ApplyTokenAnswer(const COAuthTokenRecord& old, const CTokenAnswer& answer,
                                   int64_t now) {
    COAuthTokenRecord record;
    record.refreshToken = answer.refreshToken.empty() ? old.refreshToken : answer.refreshToken;
    record.accessToken = answer.accessToken;
    // No expires_in: an hour, the usual life of both providers' access tokens.
    const int64_t life = answer.expiresIn > 0 ? answer.expiresIn : 3600;
    record.expiresAt = now + life;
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
