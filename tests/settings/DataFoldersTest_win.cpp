/*
 * Checks on real folders what PrepareDataFoldersIn creates, which path it hands back and what it
 * leaves alone. The fixture gives each test a base folder, and the helpers turn code page 932
 * paths into UTF-16 before calling Windows. The last test calls PrepareDataFolders on the
 * machine's shared folder instead.
 */
#include "settings/DataFolders_win.h"

#include "platform/Cp932Text_win.h"
#include "tests/support/TestFolder_win.h"

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsFolder(const std::string& path) {
    return PathIsDirectoryW(WideFromCp932(path).c_str()) != FALSE;
}
bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideFromCp932(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
// Returns void because the ASSERT macros of GoogleTest need that in the function that uses them.
void MakeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(WideFromCp932(path).c_str(), nullptr)) << path;
}
void MakeFile(const std::string& path) {
    // CREATE_NEW fails on an existing file, so success also shows that none was there before.
    HANDLE file = CreateFileW(WideFromCp932(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// A shared application data folder of the test's own, with a Japanese name so that the path
// must go through the W calls intact.
class DataFoldersTest : public ::testing::Test {
protected:
    // Members are initialised in this order, and m_base and m_data are each built from the one
    // before.
    CTestFolder m_folder{"共有データ"};
    // Without the trailing backslash, as the shell gives the shared folder.
    std::string m_base = m_folder.Path().substr(0, m_folder.Path().size() - 1);
    std::string m_data = m_base + "\\Tovrel\\";
};

TEST_F(DataFoldersTest, NeitherExists_BothAreCreated) {
    std::string dataFolder;
    ASSERT_TRUE(PrepareDataFoldersIn(m_base, dataFolder));
    EXPECT_EQ(dataFolder, m_data);
    EXPECT_TRUE(IsFolder(m_data));
    EXPECT_TRUE(IsFolder(m_data + "Log"));
    // The list file's name as the other parts form it, with the doubled backslash.
    MakeFile(dataFolder + "\\URL.TXT");
    EXPECT_TRUE(IsFile(m_base + "\\Tovrel\\URL.TXT"));
}

TEST_F(DataFoldersTest, OnlyTheDataFolderExists_LogIsAddedAndTheRestKept) {
    MakeFolder(m_data);
    MakeFile(m_data + "URL.TXT");
    std::string dataFolder;
    ASSERT_TRUE(PrepareDataFoldersIn(m_base, dataFolder));
    EXPECT_TRUE(IsFolder(m_data + "Log"));
    EXPECT_TRUE(IsFile(m_data + "URL.TXT"));
}

TEST_F(DataFoldersTest, BothExist_NothingChanges) {
    MakeFolder(m_data);
    MakeFolder(m_data + "Log");
    MakeFile(m_data + "URL.TXT");
    MakeFile(m_data + "Log\\20260101LogFile.txt");
    std::string dataFolder;
    ASSERT_TRUE(PrepareDataFoldersIn(m_base, dataFolder));
    EXPECT_EQ(dataFolder, m_data);
    EXPECT_TRUE(IsFile(m_data + "URL.TXT"));
    EXPECT_TRUE(IsFile(m_data + "Log\\20260101LogFile.txt"));
}

TEST_F(DataFoldersTest, OnlyOneLevelIsCreated) {
    const std::string missingBase = m_base + "\\missing";
    std::string dataFolder;
    // True is returned and the path is set although neither folder exists afterwards, so true is
    // no proof of a folder.
    ASSERT_TRUE(PrepareDataFoldersIn(missingBase, dataFolder));
    EXPECT_EQ(dataFolder, missingBase + "\\Tovrel\\");
    EXPECT_FALSE(IsFolder(missingBase));
    EXPECT_FALSE(IsFolder(dataFolder));
}

TEST_F(DataFoldersTest, EmptyBaseGivesFalseAndSetsNothing) {
    // A text that is not empty tells an untouched output from one that was cleared.
    std::string dataFolder = "unchanged";
    EXPECT_FALSE(PrepareDataFoldersIn("", dataFolder));
    EXPECT_EQ(dataFolder, "unchanged");
}

// Stands outside the fixture and removes nothing, so a later run may find the folders already
// there.
TEST(PrepareDataFolders, UsesTheAllUsersApplicationDataFolder) {
    std::string dataFolder;
    ASSERT_TRUE(PrepareDataFolders(dataFolder));
    EXPECT_EQ(dataFolder, "C:\\ProgramData\\Tovrel\\");  // Wine's CSIDL_COMMON_APPDATA
    EXPECT_TRUE(IsFolder(dataFolder));
    EXPECT_TRUE(IsFolder(dataFolder + "Log"));
}

}  // namespace
