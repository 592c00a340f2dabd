#pragma once
// The Graph peer (tests/peers/graph_peer.py) as a test program uses it: its authority trusted,
// its addresses, the mail it took and what it was asked; and an account of a profile set up
// to send through it, signed in at the OAuth peer for Graph as the sign-in window leaves it.
#include "auth/OAuth.h"

#include <string>
#include <vector>

class IProfileStore;

namespace graphpeer {

// sendMail of the trusted service; the hostile ones by path (graph_peer.py), and the services
// whose certificate is not trusted (18701) or for another name (18702).
inline constexpr char kSendUrl[] = "https://localhost:18700/v1.0/me/sendMail";
inline constexpr char kUntrustedUrl[] = "https://localhost:18701/v1.0/me/sendMail";
inline constexpr char kWrongNameUrl[] = "https://localhost:18702/v1.0/me/sendMail";
// "https://localhost:18700/<mode>/v1.0/me/sendMail"
std::string HostileUrl(const std::string& mode);

// Adds graph\ca.der to the current user's Root store; true when it is there.
bool TrustTestAuthority();
// Writes (or with an empty text removes) the control file `name` (mode-me).
bool SetControl(const std::string& name, const std::string& text);
// Numbers of the mail taken, ascending; one's decoded MIME and its record.
std::vector<int> SavedMail();
std::string MailData(int number);
std::string MailRecord(int number);
// requests.log and streams.log, whole.
std::string Requests();
std::string Streams();

// Account `index` of `profile`: enabled, Graph as its login method, `sendUrl` as its Graph
// address, from `sender` to `recipient`; then signed in at the OAuth peer (client
// "ms-client", its endpoints) with Graph's scope.
COAuthOutcome SetUpGraphAccount(IProfileStore& profile, int index, const std::string& sender,
                                const std::string& recipient,
                                const std::string& sendUrl = kSendUrl);

}  // namespace graphpeer
