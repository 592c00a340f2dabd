// The helper's command line as the probe writes it and the helper reads it: only exactly that
// line makes a helper, so no command line a person types turns the program into one.
#include "probe/ProbeHelperLink_win.h"
#include "probe/ProbeHelper_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns a plain number into a handle value. The tests here only compare these values and open
// nothing for them, so no real object has to stand behind a number.
HANDLE H(UINT_PTR value) { return reinterpret_cast<HANDLE>(value); }

CProbeHelperLink Link(UINT_PTR mapping, UINT_PTR go, UINT_PTR done, UINT_PTR prober, DWORD idle) {
    CProbeHelperLink link;
    link.mapping = H(mapping);
    link.go = H(go);
    link.done = H(done);
    link.prober = H(prober);
    link.idleMs = idle;
    return link;
}

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes += c < 0x80 ? static_cast<char>(c) : '?';
    return bytes;
}

// Round trip: every link is written after every program path and read back field by field. The
// values run from all zeros up to 0xFFFFFFFF, the largest a DWORD holds, so a signed or shortened
// conversion on either side would show.
TEST(ProbeHelperLinkTest, WhatTheProbeWritesTheHelperReads) {
    const CProbeHelperLink links[] = {
        Link(0x4, 0x8, 0xC, 0x10, 30000),
        Link(0x1234, 0x1238, 0x123C, 0x1240, 300),
        Link(0xFFFFFFFC, 0x7FFFFFF8, 0x100, 0x104, 0xFFFFFFFF),
        Link(0, 0, 0, 0, 0),
    };
    // A plain path, one with blanks and parentheses, and one outside ASCII: the path's own
    // characters must not upset where the numbers are found.
    const std::wstring programs[] = {L"C:\\Tovrel\\Tovrel.exe",
                                     L"C:\\Program Files (x86)\\Tovrel\\Tovrel.exe",
                                     L"D:\\ツール\\監視\\Tovrel.exe"};
    for (const std::wstring& program : programs) {
        for (const CProbeHelperLink& link : links) {
            const std::wstring line = ProbeHelperCommandLine(program, link);
            SCOPED_TRACE(Narrow(line));
            // The 2 counts the quotes around the path.
            EXPECT_EQ(line.compare(0, program.size() + 2, L"\"" + program + L"\""), 0);
            CProbeHelperLink read;
            // Stops the test on a failed read, as comparing the fields would then say nothing.
            ASSERT_TRUE(ReadProbeHelperCommandLine(line.c_str(), read));
            EXPECT_EQ(read.mapping, link.mapping);
            EXPECT_EQ(read.go, link.go);
            EXPECT_EQ(read.done, link.done);
            EXPECT_EQ(read.prober, link.prober);
            EXPECT_EQ(read.idleMs, link.idleMs);
        }
    }
}

TEST(ProbeHelperLinkTest, AnyOtherCommandLineIsNoHelpers) {
    const std::wstring program = L"C:\\Tovrel\\Tovrel.exe";
    const std::wstring good = ProbeHelperCommandLine(program, Link(4, 8, 12, 16, 30000));
    const std::wstring quoted = L"\"" + program + L"\"";
    // Begins with the blank before the first number, so the lines below append it directly after
    // the switch; one that adds a blank of its own tests a doubled separator.
    const std::wstring numbers = good.substr(quoted.size() + 19);  // after " /TovrelProbeHelper"
    std::vector<std::wstring> lines = {
        L"",
        quoted,
        quoted + L" ",
        program,                                     // unquoted, as a person types it
        program + L" /TovrelProbeHelper" + numbers,  // the same, unquoted
        quoted + L" /TovrelProbeHelper",
        quoted + L" /tovrelprobehelper" + numbers,
        quoted + L" -TovrelProbeHelper" + numbers,
        quoted + L" /TovrelProbeHelperX" + numbers,
        quoted + L"  /TovrelProbeHelper" + numbers,
        quoted + L" /TovrelProbeHelper " + numbers,
        good + L" ",
        good + L" 7",
        good + L"0",                                      // another check number
        quoted + L" /TovrelProbeHelper 4 8 12 16 30000",  // no check number
        quoted + L" /TovrelProbeHelper 4 8 12 16 30000 1",
        quoted + L" /TovrelProbeHelper 04 8 12 16 30000 1",
        quoted + L" /TovrelProbeHelper +4 8 12 16 30000 1",
        quoted + L" /TovrelProbeHelper 4294967296 8 12 16 30000 1",
        quoted + L" --help",
        quoted + L" /S /STARTUP",
        quoted + L" \"日本語\"",
        L"\"" + program,  // no closing quote
    };
    // Each number changed by one, the check kept: the check number no longer fits.
    for (size_t at = 0; at < numbers.size(); ++at) {
        // Digits 1 to 8 stay one digit when raised, so 12 gives 22 and 13; a 9 would become ':'
        // and fail for not being a number at all. Digits of the check number are changed too.
        if (numbers[at] >= L'1' && numbers[at] <= L'8') {
            std::wstring changed = good;
            changed[quoted.size() + 19 + at] = static_cast<wchar_t>(numbers[at] + 1);
            lines.push_back(changed);
        }
    }
    for (const std::wstring& line : lines) {
        CProbeHelperLink read;
        // A marker to show that a refused line leaves the caller's idleMs as it was.
        read.idleMs = 77;
        EXPECT_FALSE(ReadProbeHelperCommandLine(line.c_str(), read)) << Narrow(line);
        EXPECT_EQ(read.idleMs, 77u) << Narrow(line);
    }
    CProbeHelperLink none;
    // A null pointer is refused like the empty line above.
    EXPECT_FALSE(ReadProbeHelperCommandLine(nullptr, none));
}

TEST(ProbeHelperLinkTest, ThisProgramsOwnCommandLineMakesNoHelper) {
    EXPECT_FALSE(RunAsProbeHelper().has_value());
}

}  // namespace
