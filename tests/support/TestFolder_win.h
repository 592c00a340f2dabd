#pragma once
// A fresh folder per test below the temporary folder, removed afterwards, and whole-file
// reads and writes, all through the W functions with code page 932 paths; a file's lines.
#include "platform/Handles_win.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp932Text_win.h"

class CTestFolder {
public:
    explicit CTestFolder(const std::string& name) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        static int serial = 0;  // several folders of one name in one process stay apart
        m_path = std::wstring(temp) + L"tovrel-" + WideFromCp932(name) + L"-" +
                 std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        std::filesystem::create_directories(m_path);
    }
    ~CTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    // With a trailing backslash, code page 932.
    std::string Path() const { return Cp932FromWide(m_path) + "\\"; }

private:
    std::wstring m_path;
};

inline std::string ReadWholeFile(const std::string& path) {
    CFileHandle file(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    std::string content;
    if (!file) return content;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return content;
}

inline bool WriteWholeFile(const std::string& path, const std::string& content) {
    CFileHandle file(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file &&
           ::WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                       nullptr) &&
           written == content.size();
}

inline bool FileExists(const std::string& path) {
    return ::GetFileAttributesW(WideFromCp932(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The lines of a file's content, LF or CR LF, without their ends; a last line without an end
// counts.
inline std::vector<std::string> TextLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}
