#include "auth/OAuthRequests.h"

#include "text/PercentEncoding.h"

std::string LoopbackRedirectUri(uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

std::string BuildAuthorizationUrl(const COAuthClient& client, const std::string& redirectUri,
                                  const std::string& state, const std::string& challenge) {
    std::string url = client.authorizeUrl;
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "client_id=" + PercentEncode(client.clientId);
    url += "&response_type=code";
    url += "&redirect_uri=" + PercentEncode(redirectUri);
    url += "&scope=" + PercentEncode(client.scope);
    url += "&state=" + PercentEncode(state);
    url += "&code_challenge=" + PercentEncode(challenge);
    url += "&code_challenge_method=S256";
    // Google hands out a refresh token only when asked for offline access, and again only
    // with a fresh consent; Microsoft's offline_access scope does the same.
    if (client.method == CMailAccount::kAuthGoogle) url += "&access_type=offline&prompt=consent";
    return url;
}

std::string BuildCodeExchangeBody(const COAuthClient& client, const std::string& code,
                                  const std::string& verifier, const std::string& redirectUri) {
    std::string body = "grant_type=authorization_code";
    body += "&code=" + PercentEncode(code);
    body += "&redirect_uri=" + PercentEncode(redirectUri);
    body += "&client_id=" + PercentEncode(client.clientId);
    body += "&code_verifier=" + PercentEncode(verifier);
    if (client.method == CMailAccount::kAuthMicrosoft)
        body += "&scope=" + PercentEncode(client.scope);
    if (!client.clientSecret.empty())
        body += "&client_secret=" + PercentEncode(client.clientSecret);
    return body;
}

std::string BuildRefreshBody(const COAuthClient& client, const std::string& refreshToken) {
    std::string body = "grant_type=refresh_token";
    body += "&refresh_token=" + PercentEncode(refreshToken);
    body += "&client_id=" + PercentEncode(client.clientId);
    if (client.method == CMailAccount::kAuthMicrosoft)
        body += "&scope=" + PercentEncode(client.scope);
    if (!client.clientSecret.empty())
        body += "&client_secret=" + PercentEncode(client.clientSecret);
    return body;
}
