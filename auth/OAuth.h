#pragma once
// OAuth 2.0 sign-in for the mail accounts of Microsoft and Google, as far as it is plain text,
// one concern a header: the app registration the user entered (OAuthClient.h), PKCE and the
// state (OAuthPkce.h), the authorization address and the token request bodies
// (OAuthRequests.h), the loopback redirect that comes back (OAuthRedirect.h), the token
// endpoint's address (HttpsUrl.h) and answers (TokenAnswer.h), the stored token record
// (TokenRecord.h), and how a sign-in ended with what the user is told (OAuthOutcome.h). The
// sign-in itself, over the system browser, a loopback listener and the token exchange over the
// network layer: OAuthSignIn_win.h.
#include "auth/HttpsUrl.h"
#include "auth/OAuthClient.h"
#include "auth/OAuthOutcome.h"
#include "auth/OAuthPkce.h"
#include "auth/OAuthRedirect.h"
#include "auth/OAuthRequests.h"
#include "auth/TokenAnswer.h"
#include "auth/TokenRecord.h"
