// What the failure mail needs of the system, bound on first use by both programs that send it
// (Tovrel.exe and Kestping.exe link this object in): SChannel for the mail over TLS and a
// sign-in's token exchange, the server's certificate chain, the passwords and tokens kept
// with DPAPI, and the random bits of a mail's Message-ID. Under Wine the security package alone
// initialises Kerberos and NTLM when it loads; bound late, that comes with the first mail, not
// with every start. See LateImport_win.h for how; each program lists its other late functions
// in its own LateImports_win.cpp.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <security.h>

#include "platform/LateImport_win.h"

namespace {

constexpr wchar_t kBcrypt[] = L"bcrypt.dll";
constexpr wchar_t kCrypt32[] = L"crypt32.dll";
constexpr wchar_t kSecur32[] = L"secur32.dll";

}  // namespace

// SChannel.
TOVREL_LATE_IMPORT(kSecur32, AcquireCredentialsHandleW, 36);
TOVREL_LATE_IMPORT(kSecur32, FreeCredentialsHandle, 4);
TOVREL_LATE_IMPORT(kSecur32, InitializeSecurityContextW, 48);
TOVREL_LATE_IMPORT(kSecur32, DeleteSecurityContext, 4);
TOVREL_LATE_IMPORT(kSecur32, QueryContextAttributesW, 12);
TOVREL_LATE_IMPORT(kSecur32, EncryptMessage, 16);
TOVREL_LATE_IMPORT(kSecur32, DecryptMessage, 16);
TOVREL_LATE_IMPORT(kSecur32, ApplyControlToken, 8);
TOVREL_LATE_IMPORT(kSecur32, FreeContextBuffer, 4);
// The server's certificate...
TOVREL_LATE_IMPORT(kCrypt32, CertGetCertificateChain, 32);
TOVREL_LATE_IMPORT(kCrypt32, CertVerifyCertificateChainPolicy, 16);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateChain, 4);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateContext, 4);
// ...checked with a chain engine made for the check, so that a newly trusted authority counts.
TOVREL_LATE_IMPORT(kCrypt32, CertCreateCertificateChainEngine, 8);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateChainEngine, 4);
// The stored passwords and tokens.
TOVREL_LATE_IMPORT(kCrypt32, CryptProtectData, 28);
TOVREL_LATE_IMPORT(kCrypt32, CryptUnprotectData, 28);
// A mail's Message-ID.
TOVREL_LATE_IMPORT(kBcrypt, BCryptGenRandom, 16);
