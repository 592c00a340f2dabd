// The library's five exports (numbered in Pellquin.def), all with the callee-cleans calling
// convention. No exception may leave them: the callers are C and COM.
#include "maildll/PellquinApp_win.h"
#include "maildll/PellquinTypeLib_win.h"

#include "mail/SendMail_win.h"
#include "platform/ModulePath_win.h"
#include "settings/ProfileKeys.h"
#include "settings/RegistryProfileStore_win.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <utility>

extern "C" void WINAPI SendMail(const char* text, DWORD unused);

namespace {

bool IsPellquinLibrary(ITypeLib& lib) {
    TLIBATTR* attributes = nullptr;
    if (FAILED(lib.GetLibAttr(&attributes)) || !attributes) return false;
    const bool same = IsEqualGUID(attributes->guid, kPellquinLibid) != FALSE;
    lib.ReleaseTLibAttr(attributes);
    return same;
}

}  // namespace

extern "C" void WINAPI SendMail(const char* text, DWORD /*unused*/) {
    try {
        // As "%s" formats it: a null pointer is the text "(null)".
        std::string failureText = text ? text : "(null)";
        if (const CWinApp* app = AfxGetApp()) {
            // The library's own profile: ...\Quenfold\Pellquin, named after its file.
            CRegistryProfileStore profile(ProfileKeys::kMakerKey, app->AppName());
            // The text alone in the body, as the callers wrote it: no target line, no time.
            NotifyByMail(profile, std::move(failureText));
        }
    } catch (...) {
        // Nothing is reported to the caller, whatever went wrong.
    }
}

STDAPI DllCanUnloadNow() {
    // No objects, locks or class factories ever live.
    return S_OK;
}

STDAPI DllGetClassObject(REFCLSID /*clsid*/, REFIID /*iid*/, LPVOID* object) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllRegisterServer() {
    try {
        std::wstring path = ModuleFilePath(PellquinModule());
        if (path.empty()) return SELFREG_E_TYPELIB;
        CComPtr<ITypeLib> lib;
        if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Receive()))) {
            return SELFREG_E_TYPELIB;
        }
        if (!IsPellquinLibrary(*lib.Get())) return SELFREG_E_TYPELIB;
        if (FAILED(RegisterTypeLib(lib.Get(), &path[0], nullptr))) {
            return SELFREG_E_TYPELIB;
        }
        return S_OK;
    } catch (...) {
        return SELFREG_E_TYPELIB;
    }
}

STDAPI DllUnregisterServer() {
    // The version and locale the registration used: the library is registered under its own
    // locale 0x0409, so removing locale 0 would leave it behind.
    return FAILED(UnRegisterTypeLib(kPellquinLibid, kPellquinLibMajor, kPellquinLibMinor,
                                    kPellquinLibLocale, SYS_WIN32))
               ? SELFREG_E_TYPELIB
               : S_OK;
}
