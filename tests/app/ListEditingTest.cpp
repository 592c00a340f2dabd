#include "app/ListEditing.h"

#include <gtest/gtest.h>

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
        {"", "HTTP", "80", P::NoAddress}, {"web01", "", "", P::NoKind},  // kind before port
        {"web01", "HTTP", "", P::NoPort}, {"web01", "HTTPS", "", P::NoPort},
        {"web01", "PING", "", P::None},  // a PING target needs no port
        {"web01", "HTTP", "80", P::None}, {" ", "HTTPS", " ", P::None},  // nothing is trimmed
        {"web01", "http", "", P::None},                                  // kinds compare exactly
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

}  // namespace
