#pragma once
// The HTTPS peer of the certificate warning (tests/peers/cert_peer.py) as a test program uses
// it: its authority put into the current user's trust store, and when each of its
// certificates ends.
#include <cstdint>
#include <string>

namespace certpeer {

constexpr uint16_t kSoonPort = 18471;       // ends in 3 days
constexpr uint16_t kLaterPort = 18472;      // ends in 300 days
constexpr uint16_t kExpiredPort = 18473;    // has ended
constexpr uint16_t kUntrustedPort = 18474;  // from an authority nobody installed

// Adds the peer's authority (cert\ca.der) to the current user's Root store; true when it is
// there. The other authority is never added.
bool TrustAuthority();

// When the certificate on `port` ends, in seconds since 1970 (UTC), as the peer made it; -1
// when the peer did not say.
int64_t CertificateEnd(uint16_t port);

}  // namespace certpeer
