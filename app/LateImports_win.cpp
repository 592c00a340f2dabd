// Tovrel.exe binds on first use what its start does not need: the TLS of the mail and of a
// sign-in (SChannel, the certificate chain, the stored passwords), the random bits and hashes
// of a mail or a sign-in, WinINet, which only the probe helpers (copies of this program)
// call, OLE for the web view, and the common controls and the file dialog of the status
// window. Under Wine the security package alone initialises Kerberos and NTLM when it loads, and
// every library loaded at start runs its own start-up before the window can come
// (bench/start). See platform/LateImport_win.h for how.
#include <windows.h>
#include <bcrypt.h>
#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <wincrypt.h>
#include <wininet.h>
#define SECURITY_WIN32
#include <security.h>

#include "platform/LateImport_win.h"

namespace {

constexpr wchar_t kBcrypt[] = L"bcrypt.dll";
constexpr wchar_t kComctl32[] = L"comctl32.dll";
constexpr wchar_t kComdlg32[] = L"comdlg32.dll";
constexpr wchar_t kCrypt32[] = L"crypt32.dll";
constexpr wchar_t kOle32[] = L"ole32.dll";
constexpr wchar_t kOleaut32[] = L"oleaut32.dll";
constexpr wchar_t kSecur32[] = L"secur32.dll";
constexpr wchar_t kWininet[] = L"wininet.dll";

}  // namespace

// SChannel, for the mail, the trial send and a sign-in's token exchange.
TOVREL_LATE_IMPORT(kSecur32, AcquireCredentialsHandleW, 36);
TOVREL_LATE_IMPORT(kSecur32, FreeCredentialsHandle, 4);
TOVREL_LATE_IMPORT(kSecur32, InitializeSecurityContextW, 48);
TOVREL_LATE_IMPORT(kSecur32, DeleteSecurityContext, 4);
TOVREL_LATE_IMPORT(kSecur32, QueryContextAttributesW, 12);
TOVREL_LATE_IMPORT(kSecur32, EncryptMessage, 16);
TOVREL_LATE_IMPORT(kSecur32, DecryptMessage, 16);
TOVREL_LATE_IMPORT(kSecur32, ApplyControlToken, 8);
TOVREL_LATE_IMPORT(kSecur32, FreeContextBuffer, 4);
// The server's certificate, and the passwords and tokens kept with DPAPI.
TOVREL_LATE_IMPORT(kCrypt32, CertGetCertificateChain, 32);
TOVREL_LATE_IMPORT(kCrypt32, CertVerifyCertificateChainPolicy, 16);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateChain, 4);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateContext, 4);
TOVREL_LATE_IMPORT(kCrypt32, CryptProtectData, 28);
TOVREL_LATE_IMPORT(kCrypt32, CryptUnprotectData, 28);
// ...checked with a chain engine made for the check.
TOVREL_LATE_IMPORT(kCrypt32, CertCreateCertificateChainEngine, 8);
TOVREL_LATE_IMPORT(kCrypt32, CertFreeCertificateChainEngine, 4);
// A mail's Message-ID, a sign-in's verifier and state.
TOVREL_LATE_IMPORT(kBcrypt, BCryptOpenAlgorithmProvider, 16);
TOVREL_LATE_IMPORT(kBcrypt, BCryptCloseAlgorithmProvider, 8);
TOVREL_LATE_IMPORT(kBcrypt, BCryptCreateHash, 28);
TOVREL_LATE_IMPORT(kBcrypt, BCryptDestroyHash, 4);
TOVREL_LATE_IMPORT(kBcrypt, BCryptFinishHash, 16);
TOVREL_LATE_IMPORT(kBcrypt, BCryptHashData, 16);
TOVREL_LATE_IMPORT(kBcrypt, BCryptGenRandom, 16);
// The probe helpers' exchange.
TOVREL_LATE_IMPORT(kWininet, InternetOpenW, 20);
TOVREL_LATE_IMPORT(kWininet, InternetConnectW, 32);
TOVREL_LATE_IMPORT(kWininet, HttpOpenRequestW, 32);
TOVREL_LATE_IMPORT(kWininet, HttpSendRequestW, 20);
TOVREL_LATE_IMPORT(kWininet, HttpQueryInfoW, 20);
TOVREL_LATE_IMPORT(kWininet, InternetQueryOptionW, 16);
TOVREL_LATE_IMPORT(kWininet, InternetSetOptionW, 16);
TOVREL_LATE_IMPORT(kWininet, InternetSetStatusCallbackW, 8);
TOVREL_LATE_IMPORT(kWininet, InternetCloseHandle, 4);
// The web view, made just after the window is first shown.
TOVREL_LATE_IMPORT(kOle32, OleInitialize, 4);
TOVREL_LATE_IMPORT(kOle32, OleUninitialize, 0);
TOVREL_LATE_IMPORT(kOle32, OleSetContainedObject, 8);
TOVREL_LATE_IMPORT(kOle32, CoCreateInstance, 20);
TOVREL_LATE_IMPORT(kOleaut32, SysAllocStringLen, 8);
TOVREL_LATE_IMPORT(kOleaut32, SysFreeString, 4);
TOVREL_LATE_IMPORT(kOleaut32, VariantInit, 4);
// The status window: its lists, and the file dialog of its CSV.
TOVREL_LATE_IMPORT(kComctl32, InitCommonControlsEx, 4);
TOVREL_LATE_IMPORT(kComdlg32, GetSaveFileNameW, 4);
