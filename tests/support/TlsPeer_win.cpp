#include "tests/support/TlsPeer_win.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tlspeer {

const char kUser[] = "tovrel-test";
const char kPassword[] = "Pell-quin-7";

// Binary mode keeps CR LF as stored. A missing file and an empty one both give empty text.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteControlFile(const std::string& path, const std::string& text) {
    if (text.empty()) {
        ::DeleteFileA(path.c_str());
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

bool TrustAuthorityFile(const std::string& derPath) {
    const std::string der = ReadWhole(derPath);
    if (der.empty()) return false;
    const HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (store == nullptr) return false;
    // Replacing an existing entry lets repeated runs succeed with the same certificate.
    const BOOL added = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added != FALSE;
}

namespace {

std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace

std::string PeerDir() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = dir != nullptr ? dir : "";
    // Tested before the slashes are turned: "/tmp/peer" becomes "Z:\tmp\peer\".
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Unix paths live on drive Z:
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

bool TrustTestAuthority() { return TrustAuthorityFile(PeerDir() + "tls\\ca.der"); }

bool SetMode(uint16_t port, const std::string& mode) {
    std::ofstream out(PeerDir() + "tls\\mode-" + std::to_string(port), std::ios::binary);
    out << mode;
    // Flushing here makes a failed open or write show in the result.
    return static_cast<bool>(out.flush());
}

std::string LastServerName() { return ReadWhole(PeerDir() + "tls\\last-sni"); }

void ClearServerName() { ::DeleteFileA((PeerDir() + "tls\\last-sni").c_str()); }

std::vector<int> SavedMail() {
    std::vector<int> numbers;
    for (const std::string& name : FilesIn(PeerDir() + "tls_mail\\", "*.eml"))
        numbers.push_back(std::atoi(name.c_str()));
    // Sorted as numbers, because by name "10.eml" would come before "2.eml"; atoi stops at the
    // dot.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string MailData(int number) {
    return ReadWhole(PeerDir() + "tls_mail\\" + std::to_string(number) + ".eml");
}

std::string MailEnvelope(int number) {
    return ReadWhole(PeerDir() + "tls_mail\\" + std::to_string(number) + ".json");
}

std::string EverythingWritten() {
    std::string all;
    // FilesIn skips directories and does not descend, so each subfolder is listed by name; a
    // missing one adds nothing.
    for (const std::string& folder : {PeerDir(), PeerDir() + "tls\\", PeerDir() + "tls_mail\\"})
        for (const std::string& name : FilesIn(folder, "*")) all += ReadWhole(folder + name);
    return all;
}

}  // namespace tlspeer
