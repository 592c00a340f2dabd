// The list file against other openers on Windows: readers that keep it open, a program that
// holds it without sharing, and names in Japanese.
#include "monitor/TargetFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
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
