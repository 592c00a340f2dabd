// Another program of the same user that takes Tovrel's single-copy names before Tovrel does,
// for the single-copy tests. Usage: tovrel_name_squatter MODE READY
//   mutex   holds Local\Quenfold.Tovrel.<SID>.Running and publishes nothing
//   window  holds the mutex and publishes a window of its own as the running copy's
//   event   makes an event under the mutex's name
// READY names an event of the test's, set once the names are taken. It runs until it is ended
// from outside; it never answers Tovrel's own message.
#include "platform/Handles_win.h"

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring UserSid() {
    CHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token.Get(), TokenUser, &buffer[0], size, &size)) return {};
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid,
                                &text))
        return {};
    CLocalMemory owner(text);
    return text;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    CLocalMemory arguments(argv);
    if (!argv || count != 3) return 2;
    const std::wstring mode = argv[1];
    const std::wstring sid = UserSid();
    if (sid.empty()) return 2;
    const std::wstring base = L"Local\\Quenfold.Tovrel." + sid;

    CHandle running;
    CHandle mapping;
    CViewOfFile view;
    CHandle published;
    HWND window = nullptr;
    if (mode == L"mutex" || mode == L"window") {
        running.Attach(CreateMutexW(nullptr, TRUE, (base + L".Running").c_str()));
        if (!running || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
    } else if (mode == L"event") {
        running.Attach(CreateEventW(nullptr, TRUE, FALSE, (base + L".Running").c_str()));
        if (!running) return 3;
    } else {
        return 2;
    }
    if (mode == L"window") {
        window = CreateWindowExW(0, L"STATIC", L"squatter", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, instance, nullptr);
        mapping.Attach(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(LONG), (base + L".Window").c_str()));
        published.Attach(CreateEventW(nullptr, TRUE, FALSE, (base + L".Published").c_str()));
        if (!window || !mapping || !published) return 3;
        view.Attach(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        if (!view) return 3;
        InterlockedExchange(static_cast<LONG*>(view.Get()),
                            static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
        SetEvent(published.Get());
    }

    CHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
    if (!ready || !SetEvent(ready.Get())) return 4;
    // Its window answers what is sent to it as any window does, and holds the names meanwhile.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (window) DestroyWindow(window);
    return 0;
}
