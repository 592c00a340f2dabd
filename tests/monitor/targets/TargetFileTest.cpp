// The list file: its line rules and reading and writing it on the file system (POSIX calls in
// the native build, the Windows ones under Wine).
#include "monitor/TargetFile.h"
#include "monitor/TargetLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
        {"a\rb\r\n", {"a\rb"}},  // a lone CR ends nothing
        {"a\r\r\n", {"a\r"}},    // only the CR right before the LF belongs to the end
        {"\r", {"\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTargetFileContent(c.content), c.lines) << c.content;
}

TEST(TargetFileContentTest, JoinEndsEveryLineWithCrLf) {
    EXPECT_EQ(JoinTargetFileContent({}), "");
    EXPECT_EQ(JoinTargetFileContent({""}), "\r\n");
    EXPECT_EQ(JoinTargetFileContent({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// The reader within bounds: what it keeps and when it says the file went past them. Every
// case is fed whole and in pieces of every small size, which must not matter.
TEST(TargetFileParserTest, KeepsTheLinesWithinTheBoundsAndSaysWhenThereWasMore) {
    using S = TargetFileState;
    struct Case {
        std::string content;
        size_t maxBytes;
        size_t maxLines;
        std::vector<std::string> lines;
        S state;
    } cases[] = {
        {"", 0, 0, {}, S::Whole},
        {"a\r\nb\r\n", 6, 2, {"a", "b"}, S::Whole},      // exactly at both bounds
        {"a\r\nb", 4, 2, {"a", "b"}, S::Whole},          // a last line without its end
        {"a\r\nb\r\n", 5, 2, {"a"}, S::TooLarge},        // one byte more than allowed
        {"a\r\nbb", 4, 2, {"a"}, S::TooLarge},           // the cut line is not kept
        {"a\r\nb\r\n", 4, 2, {"a"}, S::TooLarge},        // a CR inside the bound, its LF past it
        {"a\nb\nc\n", 100, 2, {"a", "b"}, S::TooLarge},  // one line more than allowed
        {"a\nb\nc", 100, 2, {"a", "b"}, S::TooLarge},    // ... also without its end
        {"a\nb\n\r", 100, 2, {"a", "b"}, S::TooLarge},   // a lone CR is a line
        {"\n\n\n", 100, 2, {"", ""}, S::TooLarge},       // empty lines count
        {"x", 0, 5, {}, S::TooLarge},
        {"x", 5, 0, {}, S::TooLarge},
    };
    for (const auto& c : cases) {
        for (size_t piece = 1; piece <= c.content.size() + 1; ++piece) {
            SCOPED_TRACE(::testing::PrintToString(c.content) + " in pieces of " +
                         std::to_string(piece));
            CTargetFileParser parser(c.maxBytes, c.maxLines);
            for (size_t at = 0; at < c.content.size(); at += piece) {
                if (!parser.Feed(c.content.data() + at, std::min(piece, c.content.size() - at)))
                    break;
            }
            const TargetFileRead read = parser.Finish();
            EXPECT_EQ(read.lines, c.lines);
            EXPECT_EQ(read.state, c.state);
        }
    }
}

TEST(TargetFileParserTest, AReadErrorKeepsOnlyTheWholeLinesBeforeIt) {
    CTargetFileParser parser;
    const std::string bytes =
        "PING\x81\x40|\x81\x40"
        "a\r\nPING\x81\x40|\x81\x40"
        "b";
    ASSERT_TRUE(parser.Feed(bytes.data(), bytes.size()));
    const TargetFileRead read = parser.Abandon();
    EXPECT_THAT(read.lines, ElementsAre("PING\x81\x40|\x81\x40"
                                        "a"));  // "b" may be cut short
    EXPECT_EQ(read.state, TargetFileState::Unreadable);
}

TEST(TargetFileParserTest, WhatTheProgramMayWriteIsWhatItReadsBackWhole) {
    struct Case {
        std::vector<std::string> lines;
        size_t maxBytes;
        size_t maxLines;
        bool fits;
    } cases[] = {
        {{}, 0, 0, true},
        {{"a", "b"}, 6, 2, true},
        {{"a", "b"}, 5, 2, false},
        {{"a", "b"}, 6, 1, false},
        {{"", ""}, 4, 2, true},
        {{"abc"}, 4, 2, false},  // the line end counts
        {{std::string(10, 'x')}, 11, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines));
        EXPECT_EQ(TargetLinesFit(c.lines, c.maxBytes, c.maxLines), c.fits);
        const std::string content = JoinTargetFileContent(c.lines);
        CTargetFileParser parser(c.maxBytes, c.maxLines);
        parser.Feed(content.data(), content.size());
        EXPECT_EQ(parser.Finish().state == TargetFileState::Whole, c.fits);
    }
    // The program's own bounds: the largest list it may write.
    EXPECT_TRUE(TargetLinesFit(std::vector<std::string>(kMaxTargetFileLines, "x")));
    EXPECT_FALSE(TargetLinesFit(std::vector<std::string>(kMaxTargetFileLines + 1, "")));
    EXPECT_TRUE(TargetLinesFit({std::string(kMaxTargetFileBytes - 2, 'x')}));
    EXPECT_FALSE(TargetLinesFit({std::string(kMaxTargetFileBytes - 1, 'x')}));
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
    const std::vector<std::string> lines = {"HTTP　|　80ポート　|　web01", "", "PING　|　192.0.2.1",
                                            "HTTPS　|　443ポート　|　a|ポ"};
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

TEST_F(TargetFileTest, MissingFileIsAWholeEmptyListAndAFolderIsUnreadable) {
    for (const std::string& missing : {m_path, (m_folder / "nowhere" / "URL.TXT").string()}) {
        const TargetFileRead read = LoadTargetFile(missing);
        EXPECT_THAT(read.lines, IsEmpty()) << missing;
        EXPECT_EQ(read.state, TargetFileState::Whole) << missing;
    }
    // Something is there by the list's name, but no list can be read from it.
    const TargetFileRead folder = LoadTargetFile(m_folder.string());
    EXPECT_THAT(folder.lines, IsEmpty());
    EXPECT_EQ(folder.state, TargetFileState::Unreadable);
    EXPECT_THAT(ReadTargetFile(m_folder.string()), IsEmpty());
}

// Files past the bounds give the lines within them, and say so; the 50 MB of empty lines
// that once ran the 32-bit program out of memory among them.
TEST_F(TargetFileTest, FilesPastTheBoundsGiveTheLinesWithinThem) {
    const std::string line =
        "HTTP\x81\x40|\x81\x40"
        "80\x83\x7C\x81\x5B\x83\x67\x81\x40|\x81\x40"
        "web01.test";
    struct Case {
        const char* name;
        std::string content;
        size_t lines;             // how many are read
        const std::string* each;  // what each of them is
        TargetFileState state;
    };
    const std::string empty;
    const Case cases[] = {
        {"50 MB of empty lines", std::string(50u << 20, '\n'), kMaxTargetFileLines, &empty,
         TargetFileState::TooLarge},
        {"one line more than allowed",
         JoinTargetFileContent(std::vector<std::string>(kMaxTargetFileLines + 1, line)),
         kMaxTargetFileLines, &line, TargetFileState::TooLarge},
        {"exactly the line bound",
         JoinTargetFileContent(std::vector<std::string>(kMaxTargetFileLines, line)),
         kMaxTargetFileLines, &line, TargetFileState::Whole},
        {"one byte past the byte bound", std::string(kMaxTargetFileBytes + 1, 'x'), 0, &line,
         TargetFileState::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_path, c.content);
        const TargetFileRead read = LoadTargetFile(m_path);
        EXPECT_EQ(read.state, c.state);
        ASSERT_EQ(read.lines.size(), c.lines);
        EXPECT_EQ(std::count(read.lines.begin(), read.lines.end(), *c.each),
                  static_cast<std::ptrdiff_t>(c.lines));
        EXPECT_EQ(ReadTargetFile(m_path), read.lines);  // what the worker checks
    }
    // Long lines: the byte bound comes first, and the line it cuts is not kept.
    const std::string longLine(1000, 'a');
    WriteBytes(m_path, JoinTargetFileContent(
                           std::vector<std::string>(kMaxTargetFileBytes / 1002 + 1, longLine)));
    const TargetFileRead read = LoadTargetFile(m_path);
    EXPECT_EQ(read.state, TargetFileState::TooLarge);
    EXPECT_EQ(read.lines.size(), kMaxTargetFileBytes / 1002);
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
    const std::vector<std::string> valid = {
        "HTTP　|　80ポート　|　web01", "HTTPS　|　443ポート　|　web02/a|b", "PING　|　192.0.2.1"};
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
    content += "\x83\n";                               // a lone lead byte ends the line
    content += "HTTP　|　80ポート　|　web03\x81\r\n";  // and one at the end of a valid line
    content += hugeLine + "\n";
    content += std::string("no bar here\r\n") + "FTP　|　21ポート　|　x\r\n" + "\r\n\n";
    content += valid[1] + "\n";
    content += std::string("\0\0|\0\r\n", 6);
    content += valid[2];  // no line end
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
