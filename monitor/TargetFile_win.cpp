#include "monitor/TargetFile.h"

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

#include <algorithm>

namespace {

// The system refuses to rename over a file that someone has open, even with delete sharing.
// Readers hold the list only while they read it whole, so waiting a little usually suffices;
// a holder that stays longer makes the write fail and leaves the old list in place.
bool ReplaceWithRetry(const std::wstring& from, const std::wstring& to) {
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (attempt >= 50 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return false;
        }
        ::Sleep(20);
    }
}

}  // namespace

TargetFileRead LoadTargetFile(const std::string& path) {
    // Full sharing, delete included, so that a writer can replace the file while it is read.
    CFileHandle file(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // No file is an empty list; one that is there but cannot be opened is not.
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return CTargetFileParser().Abandon();
    }
    CTargetFileParser parser;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return parser.Abandon();
        if (got == 0 || !parser.Feed(buffer, got)) break;
    }
    return parser.Finish();
}

bool WriteTargetFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::wstring target = WideFromCp932(path);
    if (target.empty()) return false;
    // Same folder as the list, so that the replace is a rename on one volume.
    const std::wstring temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(::GetCurrentThreadId()) + L".tmp";
    bool ok;
    {
        CFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        const std::string content = JoinTargetFileContent(lines);
        ok = true;
        size_t done = 0;
        while (ok && done < content.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
            DWORD put = 0;
            if (!::WriteFile(file.Get(), content.data() + done, chunk, &put, nullptr) || put == 0) {
                ok = false;
            }
            done += put;
        }
        if (ok && !::FlushFileBuffers(file.Get())) ok = false;
    }
    if (ok) ok = ReplaceWithRetry(temporary, target);
    if (!ok) ::DeleteFileW(temporary.c_str());
    return ok;
}
