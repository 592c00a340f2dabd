// The list file on a POSIX file system, so that the list rules run under the native build's
// sanitizers too. rename() replaces the old file in one step.
#include "monitor/TargetFile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

TargetFileRead LoadTargetFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // No file is an empty list; one that is there but cannot be opened is not.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return CTargetFileParser().Abandon();
    }
    CTargetFileParser parser;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            return parser.Abandon();
        }
        if (got == 0 || !parser.Feed(buffer, static_cast<size_t>(got))) break;
    }
    ::close(fd);
    return parser.Finish();
}

bool WriteTargetFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string content = JoinTargetFileContent(lines);
    size_t done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put <= 0)
            ok = false;
        else
            done += static_cast<size_t>(put);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
