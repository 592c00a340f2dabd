#pragma once
// What the history does with files other than through SQLite: looks at what is where the
// database should be, reads its head, moves a bad one aside, replaces a text file in one step.
// Paths are UTF-8. Portable interface; the Windows one takes UTF-16 paths (HistoryFiles_win),
// the native build's POSIX calls (HistoryFiles_posix).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class IHistoryFiles {
public:
    virtual ~IHistoryFiles() = default;
    enum class What { kNothing, kFile, kFolder };
    struct CFound {
        What what = What::kNothing;
        uint64_t size = 0;  // of a file
    };
    virtual CFound Look(const std::string& path) = 0;
    // Up to `count` bytes from the start of a file; none when it cannot be read.
    virtual std::optional<std::string> ReadHead(const std::string& path, size_t count) = 0;
    // Renames a file or a folder; false when it could not be.
    virtual bool Move(const std::string& from, const std::string& to) = 0;
    // Writes `text` to a temporary file beside `path` and renames it over `path`, so that a
    // reader sees the old file or the new one whole. False when it could not be written.
    virtual bool Replace(const std::string& path, const std::string& text) = 0;
};

// The files of the machine this is built for.
std::unique_ptr<IHistoryFiles> SystemHistoryFiles();
