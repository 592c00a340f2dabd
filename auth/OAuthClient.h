#pragma once
// The user's own app registration for an account that signs in, with the provider's
// endpoints: the defaults of Microsoft and Google, what the profile keeps of it
// ("OAuthClientId1" ...) and whether a sign-in can be tried with it.
#include "settings/MailAccount.h"

#include <cstdint>
#include <string>

class IProfileStore;

// The registration and the endpoints, for account `index`. The login method is the account's
// (CMailAccount::authMethod, ReadMailAuthMethod, IsOAuthMethod in settings/MailAccount.h).
struct COAuthClient {
    COAuthClient() = default;
    COAuthClient(const COAuthClient&) = default;
    COAuthClient& operator=(const COAuthClient&) = default;
    ~COAuthClient();

    uint32_t method = CMailAccount::kAuthMicrosoft;  // as stored
    std::string clientId;
    std::string tenant;        // Microsoft only; "organizations" when empty
    std::string clientSecret;  // Google's desktop client only
    std::string authorizeUrl;  // https://...; the provider's default when empty
    std::string tokenUrl;
    std::string scope;
};
inline constexpr char kDefaultMicrosoftTenant[] = "organizations";
inline constexpr char kMicrosoftScope[] = "https://outlook.office.com/SMTP.Send offline_access";
inline constexpr char kGoogleScope[] = "https://mail.google.com/";
// Graph's sendMail, and the account's own profile for the daily check (GET /me).
inline constexpr char kGraphScope[] =
    "https://graph.microsoft.com/Mail.Send https://graph.microsoft.com/User.Read offline_access";
// The provider's defaults, with the tenant put into Microsoft's addresses; any method but
// Google's gets Microsoft's addresses (and keeps its own method), Graph's with Graph's scope.
COAuthClient DefaultOAuthClient(uint32_t method, const std::string& tenant = "");
// The account's registration: the defaults where the profile holds nothing.
COAuthClient ReadOAuthClient(const IProfileStore& profile, int index);
bool WriteOAuthClient(IProfileStore& profile, int index, const COAuthClient& client);
// An OAuth method, a client ID and both endpoints https.
bool OAuthClientUsable(const COAuthClient& client);
