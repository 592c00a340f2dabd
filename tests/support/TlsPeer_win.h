#pragma once
// The TLS peer (tests/peers/tls_peer.py) as a test program uses it: its test authority put
// into the current user's trust store, the mode of each of its ports, and the mail that its
// aiosmtpd servers saved.
#include <cstdint>
#include <string>
#include <vector>

namespace tlspeer {

// The account that its aiosmtpd servers take mail from (the same as the plain peer's).
extern const char kUser[];
extern const char kPassword[];

// TOVREL_PEER_DIR as a Windows path, with a trailing backslash.
std::string PeerDir();

// Adds the peer's test authority (tls\ca.der) to the current user's Root store; true when
// it is there. The other authority of the peer is never added.
bool TrustTestAuthority();
// A file read whole (empty when it cannot be read), and an authority's DER certificate added
// to the current user's Root store: the peers' shared pieces.
std::string ReadWhole(const std::string& path);
bool TrustAuthorityFile(const std::string& derPath);
// A peer's control file: `text` written whole, or with no text the file removed (the peer's
// default then holds).
bool WriteControlFile(const std::string& path, const std::string& text);

// How the peer treats the next connections to `port` (25, 465 or 587); see tls_peer.py:
// "relay", "plain PORT", "tls CERT PORT", "starttls CERT PORT", "silent", "open CERT",
// "tlsauth".
bool SetMode(uint16_t port, const std::string& mode);

// The server name that the last TLS client named in its hello (SNI), as the front kept it;
// ClearServerName() forgets it.
std::string LastServerName();
void ClearServerName();

// Numbers of the saved messages, ascending; a message's DATA bytes and its JSON envelope.
std::vector<int> SavedMail();
std::string MailData(int number);
std::string MailEnvelope(int number);

// Every file the peer wrote (its log, records, modes), read whole, for checks that a secret
// never reached any of them.
std::string EverythingWritten();

}  // namespace tlspeer
