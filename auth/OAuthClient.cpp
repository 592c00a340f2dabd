/*
 * Assembles the OAuth registration of a mail account, stores it and tests it. ReadOAuthClient
 * takes the account's login method, lets DefaultOAuthClient fill in the provider's endpoints and
 * scope, then lays the profile's own values over them. WriteOAuthClient puts back the method,
 * client ID, tenant and secret, but neither the endpoints nor the scope. OAuthClientUsable tells
 * whether the result is complete enough for a request.
 */
#include "auth/OAuthClient.h"

#include "auth/HttpsUrl.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"
#include "text/PercentEncoding.h"
#include "text/PlainText.h"
#include "text/SecureWipe.h"

using namespace ProfileKeys;

namespace {

std::string ReadText(const IProfileStore& profile, const char* name, int index) {
    return UpToNul(profile.GetProfileString(kMailSection, MailAccountKey(name, index).c_str(), ""));
}

}  // namespace

COAuthClient::~COAuthClient() { WipeText(clientSecret); }

COAuthClient DefaultOAuthClient(uint32_t method, const std::string& tenant) {
    COAuthClient client;
    client.method = method;
    if (method == CMailAccount::kAuthGoogle) {
        client.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
        client.tokenUrl = "https://oauth2.googleapis.com/token";
        client.scope = kGoogleScope;
    } else {
        // An empty tenant puts "organizations" into the path. Percent-encoding keeps a tenant with
        // a slash in it from adding a path segment.
        client.tenant = tenant.empty() ? kDefaultMicrosoftTenant : tenant;
        const std::string base =
            "https://login.microsoftonline.com/" + PercentEncode(client.tenant) + "/oauth2/v2.0/";
        client.authorizeUrl = base + "authorize";
        client.tokenUrl = base + "token";
        client.scope = method == CMailAccount::kAuthGraph ? kGraphScope : kMicrosoftScope;
    }
    return client;
}

COAuthClient ReadOAuthClient(const IProfileStore& profile, int index) {
    const uint32_t method = ReadMailAuthMethod(profile, index);
    COAuthClient client = DefaultOAuthClient(method, ReadText(profile, kOAuthTenant, index));
    client.clientId = ReadText(profile, kOAuthClientId, index);
    // The secret is read for Google alone, so a client of another method comes back with
    // clientSecret empty even if the profile holds one.
    if (client.method == CMailAccount::kAuthGoogle) {
        client.tenant.clear();
        client.clientSecret = UpToNul(profile.GetProfileSecret(
            kMailSection, MailAccountKey(kOAuthClientSecret, index).c_str()));
    }
    // The overrides come last and count one by one: a profile with only a token address keeps the
    // default authorize address.
    std::string authorize = ReadText(profile, kOAuthAuthorizeUrl, index);
    std::string token = ReadText(profile, kOAuthTokenUrl, index);
    if (!authorize.empty()) client.authorizeUrl = authorize;
    if (!token.empty()) client.tokenUrl = token;
    return client;
}

bool WriteOAuthClient(IProfileStore& profile, int index, const COAuthClient& client) {
    auto key = [index](const char* name) { return MailAccountKey(name, index); };
    // &= does not short-circuit, so the later writes are still tried after one fails; false can
    // mean a partly stored registration.
    bool ok = profile.WriteProfileInt(kMailSection, key(kAuthMethod).c_str(), client.method);
    ok &= profile.WriteProfileString(kMailSection, key(kOAuthClientId).c_str(), client.clientId);
    ok &= profile.WriteProfileString(kMailSection, key(kOAuthTenant).c_str(), client.tenant);
    ok &= profile.WriteProfileSecret(kMailSection, key(kOAuthClientSecret).c_str(),
                                     client.clientSecret);
    return ok;
}

bool OAuthClientUsable(const COAuthClient& client) {
    CHttpsUrl url;
    // Only the parse results matter here; url is scratch space that the second call reuses.
    return IsOAuthMethod(client.method) && !client.clientId.empty() &&
           ParseHttpsUrl(client.authorizeUrl, url) && ParseHttpsUrl(client.tokenUrl, url);
}
