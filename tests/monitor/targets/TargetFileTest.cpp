// The list file: its line rules and reading and writing it on the file system (POSIX calls in
// the native build, the Windows ones under Wine).
#include "monitor/TargetFile.h"
#include "monitor/TargetLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

TEST(TargetFileContentTest, LfOrCrLfEndsALineAndEmptyLinesStay) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\nc\n", {"a", "b", "c"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\r\n", {"a\rb"}},     // a lone CR ends nothing
        {"a\r\r\n", {"a\r"}},       // only the CR right before the LF belongs to the end
        {"\r", {"\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTargetFileContent(c.content), c.lines) << c.content;
}

TEST(TargetFileContentTest, JoinEndsEveryLineWithCrLf) {
    EXPECT_EQ(JoinTargetFileContent({}), "");
    EXPECT_EQ(JoinTargetFileContent({""}), "\r\n");
    EXPECT_EQ(JoinTargetFileContent({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

class TargetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() / (std::string("tovrel-targets-") + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_path = (m_folder / "URL.TXT").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
    std::string m_path;
};

TEST_F(TargetFileTest, WrittenLinesReadBackInOrderWithCrLfOnDisk) {
    const std::vector<std::string> lines = {
        "HTTP　|　80ポート　|　web01", "", "PING　|　192.0.2.1", "HTTPS　|　443ポート　|　a|ポ"};
    ASSERT_TRUE(WriteTargetFile(m_path, lines));
    EXPECT_EQ(ReadBytes(m_path), JoinTargetFileContent(lines));
    EXPECT_EQ(ReadTargetFile(m_path), lines);
    // Only the list is left in the folder: the temporary file has taken its place.
    EXPECT_THAT(FolderEntries(), ElementsAre("URL.TXT"));
}

TEST_F(TargetFileTest, ALongerOldListIsReplacedWhole) {
    ASSERT_TRUE(WriteTargetFile(m_path, std::vector<std::string>(50, std::string(200, 'x'))));
    ASSERT_TRUE(WriteTargetFile(m_path, {"PING　|　a"}));
    EXPECT_EQ(ReadBytes(m_path), "PING　|　a\r\n");
    ASSERT_TRUE(WriteTargetFile(m_path, {}));
    EXPECT_EQ(ReadBytes(m_path), "");
    EXPECT_THAT(ReadTargetFile(m_path), IsEmpty());
}

TEST_F(TargetFileTest, LfFileReadsAndIsWrittenBackWithCrLf) {
    WriteBytes(m_path, "HTTP　|　80ポート　|　web01\n\nPING　|　h");
    const std::vector<std::string> lines = ReadTargetFile(m_path);
    EXPECT_THAT(lines, ElementsAre("HTTP　|　80ポート　|　web01", "", "PING　|　h"));
    ASSERT_TRUE(WriteTargetFile(m_path, lines));
    EXPECT_EQ(ReadBytes(m_path), "HTTP　|　80ポート　|　web01\r\n\r\nPING　|　h\r\n");
}

TEST_F(TargetFileTest, MissingFileIsAnEmptyList) {
    EXPECT_THAT(ReadTargetFile(m_path), IsEmpty());
    EXPECT_THAT(ReadTargetFile((m_folder / "nowhere" / "URL.TXT").string()), IsEmpty());
    EXPECT_THAT(ReadTargetFile(m_folder.string()), IsEmpty());  // a folder is no list
}

TEST_F(TargetFileTest, FailedWriteLeavesNothingBehind) {
    // No such folder: the temporary file cannot be made.
    const std::string lost = (m_folder / "nowhere" / "URL.TXT").string();
    EXPECT_FALSE(WriteTargetFile(lost, {"PING　|　a"}));
    EXPECT_FALSE(fs::exists(m_folder / "nowhere"));
    // The list's name is held by a folder: the replace fails, the folder stays, no leftovers.
    fs::create_directory(m_path);
    EXPECT_FALSE(WriteTargetFile(m_path, {"PING　|　a"}));
    EXPECT_TRUE(fs::is_directory(m_path));
    EXPECT_THAT(FolderEntries(), ElementsAre("URL.TXT"));
}

TEST_F(TargetFileTest, GarbageFileKeepsEveryValidLine) {
    const std::vector<std::string> valid = {"HTTP　|　80ポート　|　web01",
                                            "HTTPS　|　443ポート　|　web02/a|b",
                                            "PING　|　192.0.2.1"};
    std::string garbage;
    std::mt19937 random(932);
    for (int i = 0; i < 4096; ++i) {
        char byte = static_cast<char>(random() & 0xFF);
        if (byte == '\n') byte = 'n';
        garbage += byte;
    }
    if (garbage.back() == '\r') garbage.back() = 'r';
    const std::string hugeLine(1 << 20, 'A');
    std::string content;
    content += valid[0] + "\r\n";
    content += garbage + "\n";
    content += "\x83\n";                                   // a lone lead byte ends the line
    content += "HTTP　|　80ポート　|　web03\x81\r\n";       // and one at the end of a valid line
    content += hugeLine + "\n";
    content += std::string("no bar here\r\n") + "FTP　|　21ポート　|　x\r\n" + "\r\n\n";
    content += valid[1] + "\n";
    content += std::string("\0\0|\0\r\n", 6);
    content += valid[2];                                  // no line end
    WriteBytes(m_path, content);

    const std::vector<std::string> lines = ReadTargetFile(m_path);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], garbage);
    EXPECT_EQ(lines[2], "\x83");
    EXPECT_EQ(lines[4], hugeLine);
    EXPECT_EQ(lines[10], std::string("\0\0|\0", 4));

    // The readers' rule over every line: the valid ones all come through, the rest is skipped.
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const TargetParts parts = SplitTargetLine(line);
        if (parts.kind == "HTTP" || parts.kind == "HTTPS" || parts.kind == "PING")
            kept.push_back(parts.kind + "," + parts.port + "," + parts.address);
    }
    EXPECT_THAT(kept, ElementsAre("HTTP,80,web01", "HTTP,80,web03\x81", "HTTPS,443,web02/a|b",
                                  "PING,,192.0.2.1"));
}

}  // namespace
