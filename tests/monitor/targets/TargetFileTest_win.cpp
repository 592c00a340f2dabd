// The list file against other openers on Windows: readers that keep it open, a program that
// holds it without sharing, programs that rewrite it in place, and names in Japanese.
#include "monitor/TargetFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/TestFolder_win.h"

using ::testing::ElementsAre;

namespace {

const std::vector<std::string> kOld = {"HTTP　|　80ポート　|　old1", "PING　|　old2"};
const std::vector<std::string> kNew = {"HTTPS　|　443ポート　|　new"};

CFileHandle Open(const std::string& path, DWORD access, DWORD share) {
    return CFileHandle(::CreateFileW(WideFromCp932(path).c_str(), access, share, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

std::string ReadRest(HANDLE file) {
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return content;
}

TEST(TargetFileWinTest, AWriteWaitsForAReaderAndTheReaderKeepsTheOldListWhole) {
    CTestFolder folder("reader");
    const std::string path = folder.Path() + "URL.TXT";
    ASSERT_TRUE(WriteTargetFile(path, kOld));
    // Opened the way ReadTargetFile opens it; let go while the writer is waiting.
    CFileHandle reader =
        Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(reader);
    std::atomic<bool> written{false};
    std::thread writer([&] { written = WriteTargetFile(path, kNew); });
    ::Sleep(200);
    EXPECT_EQ(ReadRest(reader.Get()), JoinTargetFileContent(kOld));
    reader.Close();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(ReadTargetFile(path), kNew);
}

TEST(TargetFileWinTest, ReadersAlwaysSeeOneListWhole) {
    CTestFolder folder("readers");
    const std::string path = folder.Path() + "URL.TXT";
    const std::vector<std::string> small = {"PING　|　a"};
    const std::vector<std::string> large(2000, "HTTP　|　80ポート　|　web-with-a-longer-name");
    ASSERT_TRUE(WriteTargetFile(path, small));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::vector<std::string> lines = ReadTargetFile(path);
            if (lines != small && lines != large) ++torn;
            ++reads;
            // A reader that never lets go leaves no moment in which the list can be replaced.
            ::Sleep(1);
        }
    });
    int failures = 0;
    for (int i = 0; i < 40; ++i) {
        if (!WriteTargetFile(path, i % 2 ? small : large)) ++failures;
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(failures, 0);
    EXPECT_GT(reads.load(), 0);
}

TEST(TargetFileWinTest, AHolderWithoutSharingMakesTheWriteFailAndKeepsTheOldList) {
    CTestFolder folder("holder");
    const std::string path = folder.Path() + "URL.TXT";
    ASSERT_TRUE(WriteTargetFile(path, kOld));
    {
        CFileHandle holder = Open(path, GENERIC_READ, FILE_SHARE_READ);  // no delete sharing
        ASSERT_TRUE(holder);
        EXPECT_FALSE(WriteTargetFile(path, kNew));
        EXPECT_EQ(ReadTargetFile(path), kOld);
    }
    // No temporary file is left beside it.
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(WideFromCp932(folder.Path() + "*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    ASSERT_TRUE(WriteTargetFile(path, kNew));  // and once it is let go, the write goes through
    EXPECT_EQ(ReadTargetFile(path), kNew);
}

TEST(TargetFileWinTest, ReadingWorksWhileAnotherProgramWritesTheFile) {
    CTestFolder folder("shared");
    const std::string path = folder.Path() + "URL.TXT";
    ASSERT_TRUE(WriteTargetFile(path, kOld));
    CFileHandle writer =
        Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer);
    EXPECT_EQ(ReadTargetFile(path), kOld);
}

// Two versions of a list, of different lengths, as a person's editor saves them in turn.
const std::vector<std::string> kShort = {"HTTP　|　80ポート　|　short1", "PING　|　short2",
                                         "PING　|　short3"};
const std::vector<std::string> kLong = {"HTTPS　|　443ポート　|　long1", "PING　|　long2",
                                        "PING　|　long3", "HTTP　|　8080ポート　|　long4",
                                        "PING　|　long5"};

// What a read may give while others write: one version whole, or nothing and not whole.
// Anything else is part of a version, which the next add would write back.
bool OneVersionOrNothing(const TargetFileRead& read) {
    if (read.state == TargetFileState::Whole) return read.lines == kShort || read.lines == kLong;
    return read.state == TargetFileState::Unreadable && read.lines.empty();
}

// Writes `content` over what the file holds, in two pieces with a pause between them.
bool WritePieces(HANDLE file, const std::string& content) {
    const size_t half = content.size() / 2;
    DWORD put = 0;
    if (!::WriteFile(file, content.data(), static_cast<DWORD>(half), &put, nullptr)) return false;
    ::Sleep(1);
    return ::WriteFile(file, content.data() + half, static_cast<DWORD>(content.size() - half), &put,
                       nullptr) != FALSE;
}

struct RewriteCount {
    std::atomic<int> done{0};
    std::atomic<int> refused{0};  // opens refused because a reader held the file
};

// An editor's save: open the file cutting it to nothing, write the new text, close. Sharing
// reading only, as editors do; a refused open is tried again, as a person would.
void RewriteInPlaceUntil(const std::string& path, const std::atomic<bool>& stop,
                         RewriteCount& count) {
    const std::wstring wide = WideFromCp932(path);
    for (int i = 0; !stop; ++i) {
        CFileHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ++count.refused;
            ::Sleep(1);
            continue;
        }
        if (WritePieces(file.Get(), JoinTargetFileContent(i % 2 ? kShort : kLong))) ++count.done;
        file.Close();
        ::Sleep(2);
    }
}

TEST(TargetFileWinTest, AFileRewrittenInPlaceIsNeverReadInPart) {
    CTestFolder folder("in-place");
    const std::string path = folder.Path() + "URL.TXT";
    ASSERT_TRUE(WriteWholeFile(path, JoinTargetFileContent(kShort)));
    std::atomic<bool> stop{false};
    RewriteCount count;
    std::thread editor([&] { RewriteInPlaceUntil(path, stop, count); });
    int whole = 0;
    int rounds = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (; rounds < 300 && std::chrono::steady_clock::now() < until; ++rounds) {
        const TargetFileRead read = LoadTargetFile(path);
        EXPECT_TRUE(OneVersionOrNothing(read)) << "round " << rounds << ": " << read.lines.size()
                                               << " lines, state " << static_cast<int>(read.state);
        if (read.state == TargetFileState::Whole) ++whole;
        // The worker's reads go the same way.
        const std::vector<std::string> lines = ReadTargetFile(path);
        EXPECT_TRUE(lines.empty() || lines == kShort || lines == kLong) << "round " << rounds;
        ::Sleep(1);
    }
    stop = true;
    editor.join();
    EXPECT_EQ(rounds, 300) << "the reads took more than a minute";
    // The editor saved all along, so the reads met it mid-save; most still found a version.
    EXPECT_GT(count.done.load(), 100) << count.refused.load() << " refused";
    EXPECT_GT(whole, rounds / 2);
    std::printf("%d of %d reads whole beside %d saves (%d opens refused)\n", whole, rounds,
                count.done.load(), count.refused.load());
}

// A program that keeps its one handle open and rewrites the list through it, again and again,
// then stops writing but keeps the file open: read beside it, but never mid-save.
TEST(TargetFileWinTest, AWriterThatKeepsTheFileOpenIsReadOnlyWhenItIsQuiet) {
    CTestFolder folder("holding-writer");
    const std::string path = folder.Path() + "URL.TXT";
    ASSERT_TRUE(WriteWholeFile(path, JoinTargetFileContent(kShort)));
    CFileHandle held(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::atomic<bool> lastLong{false};
    std::thread editor([&] {
        for (int i = 0; !stop; ++i) {
            ::SetFilePointer(held.Get(), 0, nullptr, FILE_BEGIN);
            ::SetEndOfFile(held.Get());
            ::Sleep(10);  // the cut file stands a moment, empty
            lastLong = i % 2 == 0;
            if (WritePieces(held.Get(), JoinTargetFileContent(lastLong ? kLong : kShort))) ++saves;
            ::Sleep(10);
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int reads = 0;
    while (std::chrono::steady_clock::now() < until) {
        const TargetFileRead read = LoadTargetFile(path);
        EXPECT_TRUE(OneVersionOrNothing(read))
            << "read " << reads << ": " << read.lines.size() << " lines";
        ++reads;
    }
    stop = true;
    editor.join();
    EXPECT_GT(saves.load(), 50);
    EXPECT_GT(reads, 0);
    // Once it has been quiet a while, the last save is read whole beside the open handle.
    const TargetFileRead quiet = LoadTargetFile(path);
    EXPECT_EQ(quiet.state, TargetFileState::Whole);
    EXPECT_EQ(quiet.lines, lastLong ? kLong : kShort);
}

TEST(TargetFileWinTest, JapaneseFolderAndFileNamesArePassedAsCodePage932) {
    CTestFolder folder("名前");
    const std::string path = folder.Path() + "監視表ソ.TXT";  // "表" and "ソ" end in 0x5C, a "\\"
    ASSERT_TRUE(WriteTargetFile(path, kOld));
    EXPECT_EQ(ReadTargetFile(path), kOld);
    EXPECT_EQ(ReadWholeFile(path), JoinTargetFileContent(kOld));
    const std::wstring wide = WideFromCp932(path);
    EXPECT_NE(wide.find(L"監視表ソ.TXT"), std::wstring::npos);
    EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
