#include "app/ListEditing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(IntervalLabel, JoinsTheStoredTextsUnchanged) {
    EXPECT_EQ(FormatIntervalLabel("0", "15"),
              "現在の監視間隔は、"
              "0"
              "時間"
              "15"
              "分");
    // The stored text is shown as stored, not as the list would select it.
    EXPECT_EQ(FormatIntervalLabel("07", ""), "現在の監視間隔は、07時間分");
    // Code page 932 bytes, not the UTF-8 of the source.
    const std::string label = FormatIntervalLabel("2", "5");
    EXPECT_EQ(label.substr(0, 4), std::string("\x8C\xBB\x8D\xDD"));  // 現在
}

TEST(IntervalLists, ItemsMatchTheirIndexes) {
    EXPECT_EQ(HourItemText(0), "0");
    EXPECT_EQ(HourItemText(kHourItemCount - 1), "23");
    EXPECT_EQ(MinuteItemText(0), "1");
    EXPECT_EQ(MinuteItemText(kMinuteItemCount - 1), "58");
}

TEST(IntervalLists, StoredTextSelectsItsItemOrNothing) {
    struct Case {
        const char* text;
        int hour;
        int minute;
    };
    const std::vector<Case> cases = {
        {"0", 0, -1},
        {"1", 1, 0},
        {"15", 15, 14},
        {"23", 23, 22},
        {"24", -1, 23},
        {"58", -1, 57},
        {"59", -1, -1},
        {"07", 7, 6},
        {"", 0, -1},
        {"-1", -1, -1},
        {" 5x", 5, 4},
        {"abc", 0, -1},
        {"99999999999999", -1, -1},
        {"-99999999999999", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HourSelectionIndex(c.text), c.hour) << '"' << c.text << '"';
        EXPECT_EQ(MinuteSelectionIndex(c.text), c.minute) << '"' << c.text << '"';
    }
}

TEST(TargetInput, TestsRunInOrderAndTheFirstFailureWins) {
    using P = TargetInputProblem;
    struct Case {
        const char* address;
        const char* kind;
        const char* port;
        P expected;
    };
    const std::vector<Case> cases = {
        {"", "", "", P::NoAddress},  // everything missing: the address is named
        {"", "HTTP", "80", P::NoAddress},    {"web01", "", "", P::NoKind},  // kind before port
        {"web01", "HTTP", "", P::NoPort},    {"web01", "HTTPS", "", P::NoPort},
        {"web01", "PING", "", P::None},  // a PING target needs no port
        {"web01", "HTTP", "80", P::None},    {" ", "HTTPS", "443", P::None},  // nothing is trimmed
        {"web01", "HTTPS", " ", P::BadPort},  // a blank is no port, and is not trimmed away
        {"web01", "http", "", P::None},       // kinds compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTargetInput(c.address, c.kind, c.port), c.expected)
            << '"' << c.address << "\" \"" << c.kind << "\" \"" << c.port << '"';
}

TEST(TargetInput, EachRefusalHasItsMessage) {
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::NoAddress), "URLが入力されていません。");
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::NoKind), "種類が選択されていません。");
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::NoPort), "ポートが入力されていません。");
    EXPECT_EQ(TargetInputMessage(TargetInputProblem::None), "");
}

TEST(KindChange, PresetsThePortOfTheKind) {
    EXPECT_EQ(DefaultPortForKind("HTTP"), "80");
    EXPECT_EQ(DefaultPortForKind("HTTPS"), "443");
    EXPECT_EQ(DefaultPortForKind("PING"), "80");
}

TEST(Messages, AreTheUsersWordsInCodePage932) {
    EXPECT_EQ(std::string(kNothingSelectedMessage), "リストから削除する項目が選択されていません。");
    const std::string stored = kIntervalStoredMessage;
    const auto newline = stored.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(stored.substr(0, newline), "設定を有効にする為ソフトを一度、終了します。");
    EXPECT_EQ(stored.substr(newline + 1), "再度、ソフトを起動してください。");
    EXPECT_EQ(std::string(kUnsupportedSystemMessage), "このOSでは、ご使用いただけません。");
}

// A list that was not read whole: what the user is told on loading, on a refused add or
// delete, and when an add would pass the bounds, which the texts name.
TEST(Messages, NameWhyTheListIsNotWrittenAndTheBounds) {
    EXPECT_EQ(TargetFileProblemMessage(TargetFileState::Whole), "");
    EXPECT_EQ(TargetFileProblemMessage(TargetFileState::TooLarge),
              "リストファイルURL.TXTが大きすぎるため、全部は読み込めませんでした"
              "（上限は200,000行、16MBです）。\n"
              "上限までの項目だけを表示し、監視します。\n"
              "ファイルを上書きしないよう、追加と削除はできません。");
    EXPECT_EQ(TargetFileProblemMessage(TargetFileState::Unreadable),
              "リストファイルURL.TXTを読み込めませんでした。\n"
              "読み込めた項目だけを表示し、監視します。\n"
              "ファイルを上書きしないよう、追加と削除はできません。");
    EXPECT_EQ(std::string(kListNotWholeMessage),
              "リストファイルURL.TXTを全部は読み込めなかったため、追加と削除はできません。\n"
              "ファイルを直してから、再度、ソフトを起動してください。");
    EXPECT_EQ(TargetListFullMessage(),
              "リストがいっぱいのため、追加できません（上限は200,000行、16MBです）。");
    // The bounds in the texts are the reader's.
    EXPECT_EQ(kMaxTargetFileLines, 200000u);
    EXPECT_EQ(kMaxTargetFileBytes, 16u * 1024 * 1024);
}

// One add or delete applied to the list file as just read, which others may have changed
// since the list box showed it. Small bounds here: 4 lines, 40 bytes with the line ends.
TEST(TargetEdit, AppliesTheOneLineToTheFileAsRead) {
    using O = TargetEditOutcome;
    using S = TargetFileState;
    using Lines = std::vector<std::string>;
    const std::optional<std::string> nothing;
    const std::string b16(16, 'b'), b17(17, 'b'), a20(20, 'a');
    struct Case {
        const char* name;
        Lines read;
        S state;
        TargetEdit edit;
        O outcome;
        Lines lines;  // to show; written when Changed
        size_t at;    // checked when Changed
    };
    const Case cases[] = {
        // The outside lines stay, in the file's order; the new one comes after them.
        {"add to a list others rewrote",
         {"e", "a", "d"},
         S::Whole,
         TargetEdit::Add("c"),
         O::Changed,
         {"e", "a", "d", "c"},
         3},
        {"add to an empty file", {}, S::Whole, TargetEdit::Add("x"), O::Changed, {"x"}, 0},
        {"add a line the file holds already",
         {"x"},
         S::Whole,
         TargetEdit::Add("x"),
         O::Changed,
         {"x", "x"},
         1},
        {"add up to the line bound",
         {"a", "b", "c"},
         S::Whole,
         TargetEdit::Add("d"),
         O::Changed,
         {"a", "b", "c", "d"},
         3},
        {"add up to the byte bound",
         {a20},
         S::Whole,
         TargetEdit::Add(b16),
         O::Changed,
         {a20, b16},
         1},
        {"add past the line bound",
         {"a", "b", "c", "d"},
         S::Whole,
         TargetEdit::Add("e"),
         O::Full,
         {"a", "b", "c", "d"},
         0},
        {"add past the byte bound", {a20}, S::Whole, TargetEdit::Add(b17), O::Full, {a20}, 0},
        // The selected line's text, once: the first copy in the file.
        {"delete a line among others",
         {"e", "sel", "a"},
         S::Whole,
         TargetEdit::Delete("sel"),
         O::Changed,
         {"e", "a"},
         1},
        {"delete one of two copies",
         {"a", "sel", "b", "sel"},
         S::Whole,
         TargetEdit::Delete("sel"),
         O::Changed,
         {"a", "b", "sel"},
         1},
        {"delete an empty line",
         {"a", "", ""},
         S::Whole,
         TargetEdit::Delete(""),
         O::Changed,
         {"a", ""},
         1},
        {"delete from a list at the bound",
         {"a", "b", "c", "d"},
         S::Whole,
         TargetEdit::Delete("d"),
         O::Changed,
         {"a", "b", "c"},
         3},
        {"delete a line someone removed",
         {"a", "b"},
         S::Whole,
         TargetEdit::Delete("sel"),
         O::AlreadyGone,
         {"a", "b"},
         0},
        {"the file is empty now", {}, S::Whole, TargetEdit::Delete("sel"), O::AlreadyGone, {}, 0},
        // Texts compare exactly: case, a trailing blank and a lone CR make other lines.
        {"another case", {"SEL"}, S::Whole, TargetEdit::Delete("sel"), O::AlreadyGone, {"SEL"}, 0},
        {"a trailing blank or CR",
         {"sel ", "sel\r"},
         S::Whole,
         TargetEdit::Delete("sel"),
         O::AlreadyGone,
         {"sel ", "sel\r"},
         0},
        {"delete with nothing selected",
         {"a"},
         S::Whole,
         TargetEdit::Delete(nothing),
         O::NothingSelected,
         {"a"},
         0},
        // A file not read whole is shown as read and never written over, whatever the edit.
        {"add to a list too large",
         {"a"},
         S::TooLarge,
         TargetEdit::Add("x"),
         O::NotWhole,
         {"a"},
         0},
        {"delete from a list not read to its end",
         {"a", "sel"},
         S::Unreadable,
         TargetEdit::Delete("sel"),
         O::NotWhole,
         {"a", "sel"},
         0},
        {"nothing selected in a list not read",
         {},
         S::Unreadable,
         TargetEdit::Delete(nothing),
         O::NotWhole,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetFileRead read;
        read.lines = c.read;
        read.state = c.state;
        const TargetEditResult result = ApplyTargetEdit(read, c.edit, 40, 4);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.lines, c.lines);
        if (c.outcome == O::Changed) {
            EXPECT_EQ(result.at, c.at);
        }
    }
}

// The program's own bounds are the default.
TEST(TargetEdit, TheDefaultBoundsAreTheReaders) {
    TargetFileRead full;
    full.lines.assign(kMaxTargetFileLines, "x");
    EXPECT_EQ(ApplyTargetEdit(full, TargetEdit::Add("y")).outcome, TargetEditOutcome::Full);
    EXPECT_EQ(ApplyTargetEdit(full, TargetEdit::Delete("x")).outcome, TargetEditOutcome::Changed);
    full.lines.pop_back();
    EXPECT_EQ(ApplyTargetEdit(full, TargetEdit::Add("y")).outcome, TargetEditOutcome::Changed);
}

// Today's messages for today's cases; a line already gone needs none, since the list box
// then shows the file without it, which is what the user asked for.
TEST(TargetEdit, EachRefusalKeepsItsMessage) {
    using O = TargetEditOutcome;
    EXPECT_EQ(TargetEditMessage(O::NotWhole), kListNotWholeMessage);
    EXPECT_EQ(TargetEditMessage(O::Full), TargetListFullMessage());
    EXPECT_EQ(TargetEditMessage(O::NothingSelected), kNothingSelectedMessage);
    EXPECT_EQ(TargetEditMessage(O::AlreadyGone), "");
    EXPECT_EQ(TargetEditMessage(O::Changed), "");
}

}  // namespace
