// Parents.txt: what is used, what is refused or ignored with a message, and the edits of the
// parent window.
#include "monitor/ParentList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string kA = "HTTP　|　80ポート　|　a";
const std::string kB = "HTTP　|　80ポート　|　b";
const std::string kC = "HTTP　|　80ポート　|　c";
const std::string kR = "PING　|　router";
const std::vector<std::string> kListed = {kA, kB, kC, kR};

std::string Line(const std::string& child, const std::string& parent) {
    return child + "\t" + parent;
}

TEST(ParentList, UsableLinesAreUsedAndEveryOtherOneSaysWhy) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::map<std::string, std::string> parents;
        size_t problems;
    } cases[] = {
        {"two children", {Line(kA, kR), "", Line(kB, kR)}, {{kA, kR}, {kB, kR}}, 0},
        {"a chain", {Line(kA, kB), Line(kB, kR)}, {{kA, kB}, {kB, kR}}, 0},
        {"no TAB", {kA + " " + kR, Line(kB, kR)}, {{kB, kR}}, 1},
        {"a NUL", {Line(kA, kR) + std::string(1, '\0'), Line(kB, kR)}, {{kB, kR}}, 1},
        {"not listed", {Line("HTTP　|　80ポート　|　gone", kR), Line(kA, "PING　|　gone")}, {}, 2},
        {"itself", {Line(kA, kA)}, {}, 1},
        {"twice: the later refused", {Line(kA, kR), Line(kA, kB)}, {{kA, kR}}, 1},
        {"a cycle", {Line(kA, kB), Line(kB, kC), Line(kC, kA)}, {{kA, kB}, {kB, kC}}, 1},
        {"a two-step cycle", {Line(kA, kB), Line(kB, kA)}, {{kA, kB}}, 1},
        {"blank after the TAB", {kA + "\t"}, {}, 1},
    };
    for (const Case& c : cases) {
        const CParentRead read = ReadParentLines(c.lines, TargetFileState::Whole, kListed);
        EXPECT_EQ(read.parents, c.parents) << c.what;
        EXPECT_EQ(read.problems.size(), c.problems) << c.what;
    }
}

TEST(ParentList, AFileNotReadWholeIsUsedAsFarAsReadWithAMessage) {
    for (TargetFileState state : {TargetFileState::TooLarge, TargetFileState::Unreadable}) {
        const CParentRead read = ReadParentLines({Line(kA, kR)}, state, kListed);
        EXPECT_EQ(read.parents.size(), 1u);
        ASSERT_EQ(read.problems.size(), 1u);
        EXPECT_NE(read.problems[0].find("Parents.txt"), std::string::npos);
    }
    // A parent gone from the list: its child is on its own, and the line says so.
    const CParentRead gone = ReadParentLines({Line(kA, kR)}, TargetFileState::Whole, {kA, kB});
    EXPECT_THAT(gone.parents, IsEmpty());
    EXPECT_EQ(gone.problems.size(), 1u);
    // A line of 100,000 bytes is shown cut, not whole.
    const CParentRead longLine =
        ReadParentLines({std::string(100000, 'x')}, TargetFileState::Whole, kListed);
    ASSERT_EQ(longLine.problems.size(), 1u);
    EXPECT_LT(longLine.problems[0].size(), 300u);
}

TEST(ParentList, TheWindowSetsAndClearsOneChildsLineAndLeavesTheRest) {
    const std::vector<std::string> file = {Line(kA, kR), "メモ", Line(kB, kR)};
    EXPECT_THAT(WithParent(file, kA, kC), ElementsAre(Line(kA, kC), "メモ", Line(kB, kR)));
    EXPECT_THAT(WithParent(file, kA, ""), ElementsAre("メモ", Line(kB, kR)));
    EXPECT_THAT(WithParent(file, kC, kR),
                ElementsAre(Line(kA, kR), "メモ", Line(kB, kR), Line(kC, kR)));
    EXPECT_EQ(ParentOf(file, kB), kR);
    EXPECT_EQ(ParentOf(file, kC), "");
    const CParentRead read = ReadParentLines(file, TargetFileState::Whole, kListed);
    EXPECT_NE(ParentRefusal(read, kA, kA), "");
    EXPECT_NE(ParentRefusal(read, kR, kA), "");  // router → a → router
    EXPECT_EQ(ParentRefusal(read, kA, kB), "");  // a's own line is the one replaced
    EXPECT_EQ(ParentRefusal(read, kC, kA), "");
}

}  // namespace
