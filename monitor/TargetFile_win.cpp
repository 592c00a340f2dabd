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

// How long a reader waits for a program that has the list open for writing: long enough for
// an editor's save of a list within the bounds, short enough for a button's answer.
const DWORD kWriterWaitMs = 500;
// A program that keeps the list open for writing beyond that (an editor that holds its file)
// is read beside it once the file has not been written for this long...
const ULONGLONG kQuietMs = 1000;
// ...and if that does not come either, the list is not read this time.
const DWORD kReadBoundMs = 2500;
const DWORD kRetryPauseMs = 10;

TargetFileRead ReadToEnd(HANDLE file) {
    CTargetFileParser parser;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return parser.Abandon();
        if (got == 0 || !parser.Feed(buffer, got)) break;
    }
    return parser.Finish();
}

CFileHandle OpenList(const std::wstring& path, DWORD share) {
    return CFileHandle(::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

struct FileStamp {
    ULONGLONG size = 0;
    ULONGLONG written = 0;  // last write, FILETIME units
    bool operator==(const FileStamp& other) const {
        return size == other.size && written == other.written;
    }
};

bool StampOf(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    stamp.size = (ULONGLONG{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.written =
        (ULONGLONG{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return true;
}

ULONGLONG Now() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

}  // namespace

// Editors save in place: they cut the file and write it anew through one handle, so a reader
// that shares writing can meet a cut or half-written list, and a list read then, once written
// back, throws the rest away. The reader therefore shares reading (and deleting, for a writer
// that replaces the file) but not writing: Windows refuses the open while any program has the
// file open for writing, and refuses a writer's open while the list is read, so what is read
// is one version whole. A refused open is tried again for a while. A program that keeps the
// file open for writing longer is read beside it, but only when the file has not been written
// for a second and its size and last write are the same after the read as before. Past the
// bound the list is not read whole, and no lines are given: nothing is written from it.
TargetFileRead LoadTargetFile(const std::string& path) {
    const std::wstring wide = WideFromCp932(path);
    const DWORD begun = ::GetTickCount();
    for (;;) {
        CFileHandle file = OpenList(wide, FILE_SHARE_READ | FILE_SHARE_DELETE);
        if (file) return ReadToEnd(file.Get());
        // No file is an empty list; one that is there but cannot be opened is not.
        const DWORD error = ::GetLastError();
        if (Missing(error)) return {};
        if (error != ERROR_SHARING_VIOLATION) return CTargetFileParser().Abandon();
        if (::GetTickCount() - begun >= kWriterWaitMs) break;
        ::Sleep(kRetryPauseMs);
    }
    for (;;) {
        CFileHandle file = OpenList(wide, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (file) {
            FileStamp before, after;
            if (StampOf(file.Get(), before)) {
                const ULONGLONG now = Now();
                const ULONGLONG quiet = kQuietMs * 10000ULL;
                // A last write far in the future (a copied file, a clock set back) is no sign of
                // a writer; one just ahead of the clock is a write of this very moment, since
                // the file system's clock and the system's are read apart.
                const bool quietEnough = before.written > now + quiet ||
                                         (before.written <= now && now - before.written >= quiet);
                if (quietEnough) {
                    TargetFileRead read = ReadToEnd(file.Get());
                    if (StampOf(file.Get(), after) && after == before) return read;
                }
            }
        } else {
            const DWORD error = ::GetLastError();
            if (Missing(error)) return {};
            if (error != ERROR_SHARING_VIOLATION) return CTargetFileParser().Abandon();
        }
        if (::GetTickCount() - begun >= kReadBoundMs) return CTargetFileParser().Abandon();
        ::Sleep(kRetryPauseMs);
    }
}

bool WriteTargetFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::wstring target = WideFromCp932(path);
    if (target.empty()) return false;
    const std::wstring temporary = TemporaryFileFor(target);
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

std::wstring TemporaryFileFor(const std::wstring& path) {
    return path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetCurrentThreadId()) + L".tmp";
}

namespace {

struct FindHandleTraits {  // FindFirstFile, whose failure is INVALID_HANDLE_VALUE
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::FindClose(h); }
};
using CFindHandle = CUniqueHandle<FindHandleTraits>;

// The process id in a temporary file's name after "<file name>.": "<digits>-<digits>.tmp" and
// nothing else. Zero when the name is not of that form (no process has id 0).
DWORD WriterOf(const std::wstring& rest) {
    const size_t dash = rest.find(L'-');
    const size_t dot = rest.find(L'.');
    if (dash == std::wstring::npos || dot == std::wstring::npos || dash == 0 || dot < dash + 2 ||
        rest.compare(dot, std::wstring::npos, L".tmp") != 0)
        return 0;
    auto digits = [&](size_t from, size_t to) {
        if (to - from > 10) return false;
        for (size_t at = from; at < to; ++at)
            if (rest[at] < L'0' || rest[at] > L'9') return false;
        return true;
    };
    if (!digits(0, dash) || !digits(dash + 1, dot)) return 0;
    const unsigned long long id = std::stoull(rest.substr(0, dash));
    return id > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(id);
}

// Whether the process that wrote a file with id `writer` and last written at `written` can
// still be writing it.
bool WriterMayRun(DWORD writer, const FILETIME& written) {
    CHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, writer));
    if (!process) {
        // No process has the id. One the system keeps from us (another user's) runs.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    }
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process.Get(), &exitCode) && exitCode != STILL_ACTIVE) return false;
    FILETIME created, exited, kernel, user;
    // Started after the file was written: the id has passed on to another process since.
    if (::GetProcessTimes(process.Get(), &created, &exited, &kernel, &user) &&
        ::CompareFileTime(&created, &written) > 0)
        return false;
    return true;
}

}  // namespace

size_t RemoveLeftTemporaryFiles(const std::string& path) {
    const std::wstring target = WideFromCp932(path);
    const size_t slash = target.find_last_of(L"\\/");
    if (target.empty() || slash == std::wstring::npos || slash + 1 == target.size()) return 0;
    const std::wstring folder = target.substr(0, slash + 1);
    const std::wstring name = target.substr(slash + 1) + L".";
    WIN32_FIND_DATAW found;
    const CFindHandle search(::FindFirstFileExW((target + L".*.tmp").c_str(), FindExInfoBasic,
                                                &found, FindExSearchNameMatch, nullptr, 0));
    if (!search) return 0;
    size_t removed = 0;
    do {
        // The pattern also matches short names and longer endings: the long name decides.
        const std::wstring file = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            file.size() <= name.size() ||
            ::CompareStringOrdinal(file.c_str(), static_cast<int>(name.size()), name.c_str(),
                                   static_cast<int>(name.size()), TRUE) != CSTR_EQUAL)
            continue;
        const DWORD writer = WriterOf(file.substr(name.size()));
        if (writer == 0 || WriterMayRun(writer, found.ftLastWriteTime)) continue;
        if (::DeleteFileW((folder + file).c_str())) ++removed;
    } while (::FindNextFileW(search.Get(), &found));
    return removed;
}
