// Stands in for Kestping.exe in tests: records its exact command line in the file named by
// KESTPING_RECORD (one line each, code page 932), sleeps KESTPING_SLEEP_MS when set, ends with
// KESTPING_EXIT (default 0).
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    if (length == 0 || length >= 4096) return std::wstring();
    return std::wstring(value, length);
}

std::string Cp932(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(932, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(932, 0, text, -1, &bytes[0], length, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(length - 1));
    return bytes;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring record = Environment(L"KESTPING_RECORD");
    if (!record.empty()) {
        const std::string line = Cp932(::GetCommandLineW()) + "\n";
        // Several stubs may run at once (worker and manual check): retry while another holds it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            HANDLE file = ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD put = 0;
                ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
                ::CloseHandle(file);
                break;
            }
            if (::GetLastError() != ERROR_SHARING_VIOLATION) break;
            ::Sleep(10);
        }
    }
    const std::wstring sleep = Environment(L"KESTPING_SLEEP_MS");
    if (!sleep.empty()) ::Sleep(static_cast<DWORD>(std::wcstoul(sleep.c_str(), nullptr, 10)));
    const std::wstring exitCode = Environment(L"KESTPING_EXIT");
    return exitCode.empty() ? 0 : static_cast<int>(std::wcstoul(exitCode.c_str(), nullptr, 10));
}
