#include "tests/support/CertPeer_win.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace certpeer {

namespace {

std::string CertDir() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = dir != nullptr ? dir : "";
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Unix paths live on drive Z:
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\cert\\";
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool TrustAuthority() {
    const std::string der = ReadWhole(CertDir() + "ca.der");
    if (der.empty()) return false;
    const HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) return false;
    const BOOL added = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added != FALSE;
}

int64_t CertificateEnd(uint16_t port) {
    const std::string text = ReadWhole(CertDir() + std::to_string(port) + ".end");
    return text.empty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace certpeer
