/*
 * Does the history's file work with Win32 calls, turning each UTF-8 path into UTF-16 on the way
 * in. Look and ReadHead only read; Move and Replace rename, and Replace fills a temporary file
 * before it touches the target.
 */
#include "history/HistoryFiles.h"

#include "platform/Handles_win.h"
#include "platform/Utf8Text_win.h"

#include <windows.h>

namespace {

class CWindowsHistoryFiles final : public IHistoryFiles {
public:
    CFound Look(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data))
            return {};
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {What::kFolder, 0};
        // The size comes in two 32-bit halves; the high one is widened before the shift so that
        // sizes from 4 GB up survive.
        return {What::kFile, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
    }
    std::optional<std::string> ReadHead(const std::string& path, size_t count) override {
        // Shared every way: SQLite itself has the file open.
        CFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return std::nullopt;
        std::string head(count, '\0');
        DWORD got = 0;
        if (!::ReadFile(file.Get(), head.data(), static_cast<DWORD>(count), &got, nullptr))
            return std::nullopt;
        // ReadFile succeeds with fewer bytes when the file is shorter, and the head shrinks to
        // match.
        head.resize(got);
        return head;
    }
    bool Move(const std::string& from, const std::string& to) override {
        // With no flags the move fails when the new name is already taken.
        return ::MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), 0) != 0;
    }
    bool Replace(const std::string& path, const std::string& text) override {
        const std::wstring target = WideFromUtf8(path);
        // Process and thread id together keep two writers at the same moment from sharing a
        // temporary file.
        const std::wstring temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(::GetCurrentThreadId()) + L".tmp";
        bool whole = false;
        {
            // The handle lives only in this block, since a file open without sharing could not be
            // renamed below.
            CFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) return false;
            DWORD wrote = 0;
            whole = ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &wrote,
                                nullptr) &&
                    wrote == text.size();
        }
        if (whole && ::MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        ::DeleteFileW(temporary.c_str());
        // Reached after a short write or a failed rename; the target still has its old text.
        return false;
    }
};

}  // namespace

std::unique_ptr<IHistoryFiles> SystemHistoryFiles() {
    return std::make_unique<CWindowsHistoryFiles>();
}
