/*
 * Does the history's file work with POSIX calls: Look and ReadHead only read, while Move and
 * Replace change what a name stands for, the latter by filling a temporary file first.
 */
#include "history/HistoryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

class CPosixHistoryFiles final : public IHistoryFiles {
public:
    CFound Look(const std::string& path) override {
        struct stat info {};
        // A failed stat, whatever its reason, counts as nothing there.
        if (::stat(path.c_str(), &info) != 0) return {};
        if (S_ISDIR(info.st_mode)) return {What::kFolder, 0};
        return {What::kFile, static_cast<uint64_t>(info.st_size)};
    }
    std::optional<std::string> ReadHead(const std::string& path, size_t count) override {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return std::nullopt;
        std::string head(count, '\0');
        const ssize_t got = ::read(fd, head.data(), count);
        ::close(fd);
        if (got < 0) return std::nullopt;
        // A file shorter than count gives fewer bytes, so callers check the length.
        head.resize(static_cast<size_t>(got));
        return head;
    }
    bool Move(const std::string& from, const std::string& to) override {
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    bool Replace(const std::string& path, const std::string& text) override {
        // Beside the target because rename cannot cross file systems; the process id keeps two
        // programs' files apart.
        const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        size_t done = 0;
        // One write may take only part of the text, so each goes on from what is done.
        while (done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        const bool wroteAll = done == text.size();
        // The close comes first in the condition so that it also runs after a failed write.
        const bool whole = ::close(fd) == 0 && wroteAll;
        if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<IHistoryFiles> SystemHistoryFiles() {
    return std::make_unique<CPosixHistoryFiles>();
}
