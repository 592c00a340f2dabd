#pragma once
// The list file URL.TXT: one target line per text line, CR LF written, LF or CR LF read.
//
// A list is read only as far as the bounds below. A file beyond them, or one that cannot be
// read to its end, is never held whole; the program then shows what it read and writes
// nothing over the file, since that would throw the rest of the user's list away.
#include <cstddef>
#include <string>
#include <vector>

// 16 MiB and 200,000 lines: a 32-bit process holds that easily (the list box keeps each line
// as UTF-16, so the whole list costs a few times its bytes; 100,000 targets ran at a 60 MB
// peak working set), and loading 200,000 lines takes a few seconds.
constexpr size_t kMaxTargetFileBytes = 16u * 1024 * 1024;
constexpr size_t kMaxTargetFileLines = 200000;

enum class TargetFileState {
    Whole,       // every line was read; a missing file is an empty list
    TooLarge,    // more bytes or lines than the bounds: only the lines within them were read
    Unreadable,  // the file is there but could not be opened or read to its end
};

struct TargetFileRead {
    std::vector<std::string> lines;  // file order, without their line ends
    TargetFileState state = TargetFileState::Whole;
};

// Collects the lines of a list file from its bytes as they are read. Memory stays within the
// byte bound: bytes past it are not kept, nor lines past the line bound. A line counts once
// its line end lies within the bound (or, for the last line, the file's end does).
class CTargetFileParser {
public:
    explicit CTargetFileParser(size_t maxBytes = kMaxTargetFileBytes,
                               size_t maxLines = kMaxTargetFileLines);

    // The next bytes of the file; false once a bound is passed, when the rest is not wanted.
    bool Feed(const char* data, size_t size);
    // The file has ended: a last line without a line end counts as well.
    TargetFileRead Finish();
    // Reading failed before the end: the whole lines so far, the file Unreadable.
    TargetFileRead Abandon();

private:
    void TakeLine(std::string line);

    size_t m_maxBytes;
    size_t m_maxLines;
    size_t m_bytes = 0;
    bool m_over = false;
    std::string m_partial;  // the bytes after the last line end
    std::vector<std::string> m_lines;
};

// The list file's path: the data folder, "\\", "URL.TXT". The data folder already ends in a
// backslash; the doubled one is how the program has always formed the path, and reads as one.
std::string TargetFilePath(const std::string& dataFolder);

// Lines of a file's content without their line ends; a last line without an end counts, and
// empty lines are kept. No bounds.
std::vector<std::string> SplitTargetFileContent(const std::string& content);
// Every line followed by CR LF.
std::string JoinTargetFileContent(const std::vector<std::string>& lines);

// Whether these lines, written as a list file, would stay within the bounds.
bool TargetLinesFit(const std::vector<std::string>& lines, size_t maxBytes = kMaxTargetFileBytes,
                    size_t maxLines = kMaxTargetFileLines);

// The list as far as the bounds, with how far that is. Readers get one version of the file
// whole, never one half-written, whether it is replaced or (on Windows) rewritten in place; a
// reader waits a few seconds at most for a program that has the file open for writing.
TargetFileRead LoadTargetFile(const std::string& path);
// The lines alone, for the worker and the manual check: they check what could be read.
inline std::vector<std::string> ReadTargetFile(const std::string& path) {
    return LoadTargetFile(path).lines;
}

// Replaces the list in one step: the lines go to a temporary file in the same folder, which
// then takes the place of `path`. On failure the old file stays as it was and false returns.
bool WriteTargetFile(const std::string& path, const std::vector<std::string>& lines);

// Windows. The temporary file that a write of `path` from this thread goes through:
// "<path>.<process id>-<thread id>.tmp", beside it, so that the replace is a rename on one
// volume. The list, the certificate warnings' and the watching's state files are written so.
std::wstring TemporaryFileFor(const std::wstring& path);
// Windows. Removes what writes of `path` left behind when their program was ended in the
// middle (a kill, a power cut): files of exactly that form whose process has ended, or whose
// process id belongs now to a process that started after the file was last written. A file
// of a running process, which may be renaming it this very moment, stays; so does anything
// else. Gives the number of files removed.
size_t RemoveLeftTemporaryFiles(const std::string& path);
