/*
 * Loads and replaces the state file, with CStateFile adding a lock around both. Reading gathers
 * the bytes up to the bound and leaves all judgement of them to ParseWatchState. Writing fills a
 * temporary file, flushes it, closes it and only then renames it over the target.
 */
#include "monitor/StateFile.h"

#include "monitor/TargetFile.h"
#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

std::optional<CWatchState> ReadWatchStateFile(const std::string& path) {
    CFileHandle file(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        // A read error drops what was already gathered instead of parsing a part.
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, got);
        // Past the bound it cannot be ours; the rest is not read.
        if (bytes.size() > kMaxWatchStateBytes) return std::nullopt;
    }
    return ParseWatchState(bytes);
}

bool WriteWatchStateFile(const std::string& path, const CWatchState& state) {
    const std::wstring target = WideFromCp932(path);
    if (target.empty()) return false;
    const std::wstring temporary = TemporaryFileFor(target);
    const std::string content = FormatWatchState(state);
    bool ok = true;
    {
        // The block closes the handle before the rename; opened without sharing, it would
        // otherwise block our own move.
        CFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        size_t done = 0;
        while (ok && done < content.size()) {
            DWORD put = 0;
            if (!::WriteFile(file.Get(), content.data() + done,
                             static_cast<DWORD>(content.size() - done), &put, nullptr) ||
                put == 0)
                ok = false;
            done += put;
        }
        // Flushed before the rename, so the target's name does not come to stand for content still
        // unwritten.
        if (ok && !::FlushFileBuffers(file.Get())) ok = false;
    }
    // Up to 51 tries with 50 pauses of 20 ms, about one second. After a failed write the loop is
    // skipped and only the temporary file is deleted.
    for (int attempt = 0; ok; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // A reader that has it open for a moment; waited for a little.
        if (attempt >= 50)
            ok = false;
        else
            ::Sleep(20);
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

CWatchState CStateFile::Read() {
    std::lock_guard<std::mutex> lock(m_lock);
    return ReadWatchStateFile(m_path).value_or(CWatchState{});
}

bool CStateFile::Update(const std::function<void(CWatchState&)>& change) {
    // Held from reading to writing, so two threads cannot lose each other's changes. The mutex is
    // not recursive: `change` must not call Read or Update on this object. Another CStateFile for
    // the same path is not held back.
    std::lock_guard<std::mutex> lock(m_lock);
    CWatchState state = ReadWatchStateFile(m_path).value_or(CWatchState{});
    change(state);
    return WriteWatchStateFile(m_path, state);
}
