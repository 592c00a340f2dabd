// Starting Kestping.exe: the stub beside this test program records every command line it
// gets (KESTPING_RECORD) and can be made to take its time (KESTPING_SLEEP_MS).
#include "monitor/PingProgram.h"

#include "tests/support/TestFolder_win.h"

#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Starts the stub through RunPingProgram and RunPingProgramFrom, then reads back the command lines
// it recorded. The fixture steers the stub through environment variables of the test process, so a
// variable must be set before the run it is meant for. RecordedLines gives one entry per run in
// the order of the runs, and Arguments splits such an entry by the Windows rules to show what a
// program would receive. Where no start is expected, the record file must not exist.
std::vector<std::string> RecordedLines(const std::string& path) {
    const std::string content = ReadWholeFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        // A last line without its newline is dropped: "a\nb" gives only "a".
        if (end == std::string::npos) break;
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::wstring> Arguments(const std::string& commandLine) {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(WideFromCp932(commandLine).c_str(), &count);
    std::vector<std::wstring> arguments;
    // A failed split gives an empty list, which the size checks of the callers then report.
    if (!argv) return arguments;
    // The strings lie in the same block as argv, so they are copied before the single LocalFree.
    for (int i = 0; i < count; ++i) arguments.emplace_back(argv[i]);
    ::LocalFree(argv);
    return arguments;
}

// The environment belongs to the whole process. SetUp therefore clears the sleep time and exit
// code before each test, and TearDown removes all three variables so that nothing reaches a later
// test.
class PingProgramTest : public ::testing::Test {
protected:
    PingProgramTest() : m_folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    void SetUp() override {
        m_record = m_folder.Path() + "record.txt";
        ::SetEnvironmentVariableW(L"KESTPING_RECORD", WideFromCp932(m_record).c_str());
        ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", nullptr);
        ::SetEnvironmentVariableW(L"KESTPING_EXIT", nullptr);
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"KESTPING_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", nullptr);
        ::SetEnvironmentVariableW(L"KESTPING_EXIT", nullptr);
    }

    CTestFolder m_folder;
    std::string m_record;
};

TEST_F(PingProgramTest, WorkerAndManualFormsReachKestpingBesideTheProgram) {
    EXPECT_EQ(RunPingProgram(KestpingMode::kPeriodic, "192.0.2.5", true), PingRun::kAnswered);
    // The flag is passed as true, yet the recorded line ends in 0: the manual form drops it.
    EXPECT_EQ(RunPingProgram(KestpingMode::kManual, "192.0.2.5", true), PingRun::kAnswered);
    EXPECT_EQ(RunPingProgram(KestpingMode::kPeriodic, "192.0.2.6", false), PingRun::kAnswered);
    EXPECT_THAT(RecordedLines(m_record),
                ElementsAre(" 0 PING 192.0.2.5 1", " 1 PING 192.0.2.5 0", " 0 PING 192.0.2.6 0"));
    // The blank in front leaves the program name empty; then come the four arguments.
    EXPECT_THAT(Arguments(" 0 PING 192.0.2.5 1"),
                ElementsAre(L"", L"0", L"PING", L"192.0.2.5", L"1"));
}

// The unattended worker's form, and what Kestping's exit code tells: 0 answered, else not.
TEST_F(PingProgramTest, TheUnattendedFormAndTheExitCodeTellingTheOutcome) {
    const struct {
        // The last code is above 2147483647 and would turn negative in a signed 32-bit value; it
        // too must count as not answered.
        const wchar_t* exitCode;
        PingRun run;
    } cases[] = {{L"0", PingRun::kAnswered},
                 {L"1", PingRun::kNotAnswered},
                 {L"2", PingRun::kNotAnswered},
                 {L"3221225477", PingRun::kNotAnswered}};
    for (const auto& c : cases) {
        ::SetEnvironmentVariableW(L"KESTPING_EXIT", c.exitCode);
        EXPECT_EQ(RunPingProgram(KestpingMode::kUnattended, "192.0.2.5", true), c.run)
            << Cp932FromWide(c.exitCode);
    }
    RunPingProgram(KestpingMode::kUnattended, "192.0.2.6", false);
    const std::vector<std::string> lines = RecordedLines(m_record);
    // Four cases and the run after them make five lines, so index 4 below is the run without the
    // log flag.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], " 2 PING 192.0.2.5 1");
    EXPECT_EQ(lines[4], " 2 PING 192.0.2.6 0");
}

TEST_F(PingProgramTest, AnAddressWithBlanksOrQuotesArrivesAsOneArgument) {
    // The second byte of "ソ" in code page 932 is 0x5C, the code of a backslash; quoting that works
    // on bytes alone would change this name.
    const std::string addresses[] = {"my host", "say \"hi\"", "dir\\ x\\", "ソ ソ", ""};
    for (const std::string& address : addresses)
        RunPingProgram(KestpingMode::kPeriodic, address, true);
    const std::vector<std::string> lines = RecordedLines(m_record);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::wstring> arguments = Arguments(lines[i]);
        // Empty program name, mode, PING, address, flag: the address is at index 3, and the empty
        // one still holds its place because it is quoted.
        ASSERT_EQ(arguments.size(), 5u) << lines[i];
        EXPECT_EQ(arguments[3], WideFromCp932(addresses[i])) << lines[i];
        EXPECT_EQ(arguments[4], L"1");
    }
}

TEST_F(PingProgramTest, RunWaitsUntilKestpingHasEnded) {
    ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", L"1500");
    const ULONGLONG start = ::GetTickCount64();
    RunPingProgram(KestpingMode::kManual, "192.0.2.5", false);
    // 100 ms less than the stub's sleep, because GetTickCount64 moves in steps of several
    // milliseconds.
    EXPECT_GE(::GetTickCount64() - start, 1400u);
    EXPECT_THAT(RecordedLines(m_record), ElementsAre(" 1 PING 192.0.2.5 0"));
}

TEST_F(PingProgramTest, AFolderWithoutKestpingReturnsAtOnce) {
    ::SetEnvironmentVariableW(L"KESTPING_SLEEP_MS", L"20000");
    CTestFolder empty("no-kestping");
    std::string folder = empty.Path();
    // Path() ends in a separator; the folder is passed on without it.
    folder.pop_back();
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(RunPingProgramFrom(folder, KestpingMode::kPeriodic, "192.0.2.5", true),
              PingRun::kNotStarted);
    EXPECT_EQ(
        RunPingProgramFrom(folder + "\\missing\\deeper", KestpingMode::kManual, "192.0.2.5", false),
        PingRun::kNotStarted);
    EXPECT_LT(::GetTickCount64() - start, 5000u);
    // A fallback to the stub beside the test program would have left a record here.
    EXPECT_FALSE(FileExists(m_record));
}

TEST_F(PingProgramTest, AnOverlongLineIsPassedOver) {
    EXPECT_EQ(RunPingProgram(KestpingMode::kPeriodic, std::string(250, 'a'), true),
              PingRun::kPassedOver);
    // Checked before the next run, which creates the file. 250 characters and the 10 around them
    // make 260, one too many.
    EXPECT_FALSE(FileExists(m_record)) << "Kestping was started";
    // Exactly 259 characters still go.
    EXPECT_EQ(RunPingProgram(KestpingMode::kPeriodic, std::string(249, 'a'), true),
              PingRun::kAnswered);
    EXPECT_THAT(RecordedLines(m_record), ElementsAre(" 0 PING " + std::string(249, 'a') + " 1"));
}

TEST_F(PingProgramTest, AGivenFolderIsUsedInsteadOfTheProgramsOwn) {
    const char* binaryDir = std::getenv("TOVREL_BINARY_DIR");
    // Building a std::string from a null pointer is undefined, so a missing variable ends the test
    // here.
    ASSERT_NE(binaryDir, nullptr);
    // Wine by default maps drive Z: to the Unix root, which turns the Unix path into one that
    // Windows calls accept.
    std::string stubFolder = std::string("Z:") + binaryDir + "/bin/stub";
    for (char& c : stubFolder)
        if (c == '/') c = '\\';
    RunPingProgramFrom(stubFolder, KestpingMode::kManual, "127.0.0.1", true);
    EXPECT_THAT(RecordedLines(m_record), ElementsAre(" 1 PING 127.0.0.1 0"));
}

}  // namespace
