#pragma once
// How the program names itself to a server, in one place: apart from the WinINet session, so
// that what asks by hand (the token exchange) links no WinINet.
#include "TovrelVersion.h"

// What the probes have always sent, so that a server's logs and rules still know them.
constexpr wchar_t kProbeUserAgent[] = L"http Sample";

#define TOVREL_USER_AGENT_WIDEN2(text) L##text
#define TOVREL_USER_AGENT_WIDEN(text) TOVREL_USER_AGENT_WIDEN2(text)

// "Tovrel/<version>": the program itself asking (the sign-in, the token refresh, the
// heartbeat after a pass).
constexpr wchar_t kProgramUserAgent[] = L"Tovrel/" TOVREL_USER_AGENT_WIDEN(TOVREL_VERSION_SHORT);
// The same in ASCII, for a request written by hand.
constexpr char kProgramUserAgentAscii[] = "Tovrel/" TOVREL_VERSION_SHORT;

#undef TOVREL_USER_AGENT_WIDEN
#undef TOVREL_USER_AGENT_WIDEN2
