/*
 * Reads what the certificate peer left in its cert folder: the authority file and one end time per
 * port.
 */
#include "tests/support/CertPeer_win.h"

#include "tests/support/TlsPeer_win.h"

#include <windows.h>

#include <cstdlib>

namespace certpeer {

namespace {

std::string CertDir() { return tlspeer::PeerDir() + "cert\\"; }

}  // namespace

bool TrustAuthority() { return tlspeer::TrustAuthorityFile(CertDir() + "ca.der"); }

int64_t CertificateEnd(uint16_t port) {
    // Port 18471 is read from 18471.end, as decimal text.
    const std::string text = tlspeer::ReadWhole(CertDir() + std::to_string(port) + ".end");
    return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace certpeer
