// A console program that uses Pellquin.dll as outside programs do: loads it, finds SendMail
// by name and calls it once. The library's replies go to this program's standard output.
//   pellquin_caller <library path> text <text> <second argument>
//   pellquin_caller <library path> null <second argument>
#include "platform/Cp932Text_win.h"

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

using SendMailFunction = void(WINAPI*)(const char*, DWORD);

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return 10;
    const bool nullText = count == 4 && std::wstring(args[2]) == L"null";
    const bool withText = count == 5 && std::wstring(args[2]) == L"text";
    if (!nullText && !withText) return 11;
    const std::string text = withText ? Cp932FromWide(args[3]) : std::string();
    const DWORD second = static_cast<DWORD>(std::wcstoul(args[count - 1], nullptr, 0));

    HMODULE library = LoadLibraryW(args[1]);
    LocalFree(args);
    if (!library) return 12;
    const auto sendMail = reinterpret_cast<SendMailFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "SendMail")));
    if (!sendMail) return 13;
    sendMail(nullText ? nullptr : text.c_str(), second);
    FreeLibrary(library);
    return 0;
}
