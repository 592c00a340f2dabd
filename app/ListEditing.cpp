/*
 * Holds the rules and messages behind the target list and the interval lists, free of any window
 * or file access. For an add, CheckTargetInput tests the fields and TargetInputMessage words the
 * refusal; ApplyTargetEdit then works on a freshly read list and returns the new lines with an
 * outcome, which TargetEditMessage puts into words. Writing the file is left to the caller.
 * LinesWithBadPort applies the same port rule to lines already in the list.
 */
#include "app/ListEditing.h"

#include "monitor/TargetLine.h"
#include "text/DecimalText.h"

#include <algorithm>
#include <utility>

const char kListNotWholeMessage[] =
    "リストファイルURL.TXTを全部は読み込めなかったため、追加と削除はできません。\n"
    "ファイルを直してから、再度、ソフトを起動してください。";
const char kNothingSelectedMessage[] = "リストから削除する項目が選択されていません。";
const char kIntervalStoredMessage[] =
    "設定を有効にする為ソフトを一度、終了します。\n再度、ソフトを起動してください。";
const char kUnsupportedSystemMessage[] = "このOSでは、ご使用いただけません。";

namespace {

// "（上限は200,000行、16MBです）"
std::string BoundsText() {
    std::string lines = std::to_string(kMaxTargetFileLines);
    // Commas go in from the right, so the positions still to come do not shift. For 1234567, at is
    // 7 and then 4, giving 1234,567 and then 1,234,567; at 1 the loop ends, so no comma is put in
    // front.
    for (size_t at = lines.size(); at > 3; at -= 3) lines.insert(at - 3, ",");
    return "（上限は" + lines + "行、" + std::to_string(kMaxTargetFileBytes / (1024 * 1024)) +
           "MBです）";
}

const char kNothingWrittenLine[] = "ファイルを上書きしないよう、追加と削除はできません。";

}  // namespace

std::string TargetFileProblemMessage(TargetFileState state) {
    switch (state) {
    case TargetFileState::TooLarge:
        return "リストファイルURL.TXTが大きすぎるため、全部は読み込めませんでした" + BoundsText() +
               "。\n上限までの項目だけを表示し、監視します。\n" + kNothingWrittenLine;
    case TargetFileState::Unreadable:
        return std::string(
                   "リストファイルURL.TXTを読み込めませんでした。\n"
                   "読み込めた項目だけを表示し、監視します。\n") +
               kNothingWrittenLine;
    case TargetFileState::Whole:
        break;
    }
    // Whole ends up here, and the empty text means there is nothing to report.
    return std::string();
}

std::string TargetListFullMessage() {
    return "リストがいっぱいのため、追加できません" + BoundsText() + "。";
}

std::string FormatIntervalLabel(const std::string& hours, const std::string& minutes) {
    return "現在の監視間隔は、" + hours + "時間" + minutes + "分";
}

std::string HourItemText(int index) { return std::to_string(index); }
// The minute list starts at 1, not 0: index 0 is "1" and index 57 is "58". MinuteSelectionIndex
// undoes this shift.
std::string MinuteItemText(int index) { return std::to_string(index + 1); }

namespace {
int IndexWithin(int index, int count) { return index >= 0 && index < count ? index : -1; }
}  // namespace

// Hours start at 0, so number and index are the same: "23" selects item 23, while "24" gives -1.
int HourSelectionIndex(const std::string& hours) {
    return IndexWithin(LeadingDecimal(hours), kHourItemCount);
}

// "1" gives index 0 and "58" gives 57; "0" and "59" have no item and give -1.
int MinuteSelectionIndex(const std::string& minutes) {
    const int number = LeadingDecimal(minutes);
    // Saturated values stay far from the list; no overflow in the subtraction.
    return number < 1 ? -1 : IndexWithin(number - 1, kMinuteItemCount);
}

namespace {

// Digits alone, 1 to 65535: no other port can be reached, and none stands in for 0.
bool IsCheckablePort(const std::string& port) {
    // Five digits at most keep the value to 99999, so the sum below cannot overflow a long. The
    // length counts leading zeros too: "00080" passes as 80, "000080" is refused.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Decides for both new input and listed lines whether the port matters; for other kinds it is not
// looked at.
bool TakesPort(const std::string& kind) {
    return kind == kKindHttp || kind == kKindHttps || kind == kKindTcp;
}

// A connection goes to a host; what the address would store must name one, with no path.
TargetInputProblem CheckTcpInput(const std::string& address) {
    const std::string stored = NormaliseTargetAddress(address);
    // CheckTargetInput has already turned away an empty address; this catches one that had text
    // but normalises to nothing.
    if (stored.empty()) return TargetInputProblem::NoAddress;
    if (stored.find('/') != std::string::npos) return TargetInputProblem::TcpPath;
    return TargetInputProblem::None;
}

}  // namespace

// The first failing test decides the answer, so the user is told of one problem at a time. The TCP
// address is looked at last: "a/b" with port 0 is reported as BadPort, and as TcpPath only once
// the port is right.
TargetInputProblem CheckTargetInput(const std::string& address, const std::string& kind,
                                    const std::string& port) {
    if (address.empty()) return TargetInputProblem::NoAddress;
    if (kind.empty()) return TargetInputProblem::NoKind;
    if (!TakesPort(kind)) return TargetInputProblem::None;
    if (port.empty()) return TargetInputProblem::NoPort;
    if (!IsCheckablePort(port)) return TargetInputProblem::BadPort;
    if (kind == kKindTcp) return CheckTcpInput(address);
    return TargetInputProblem::None;
}

std::string TargetInputMessage(TargetInputProblem problem) {
    switch (problem) {
    case TargetInputProblem::NoAddress:
        return "URLが入力されていません。";
    case TargetInputProblem::NoKind:
        return "種類が選択されていません。";
    case TargetInputProblem::NoPort:
        return "ポートが入力されていません。";
    case TargetInputProblem::BadPort:
        return "ポートは、1から65535までの数字で入力してください。";
    case TargetInputProblem::TcpPath:
        return "TCPの項目のURLには、「/」を入れられません。\n"
               "ホスト名かIPアドレスだけを入力してください。";
    case TargetInputProblem::None:
        break;
    }
    return std::string();
}

std::vector<std::string> LinesWithBadPort(const std::vector<std::string>& lines) {
    std::vector<std::string> bad;
    for (const std::string& line : lines) {
        const TargetParts parts = SplitTargetLine(line);
        // The whole line is kept, not just its port, because the message names the lines as they
        // stand in the list.
        if (TakesPort(parts.kind) && !IsCheckablePort(parts.port)) bad.push_back(line);
    }
    return bad;
}

std::string BadPortLinesMessage(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::string();
    // A long list of them would make a box taller than the screen: the first few, and a count.
    constexpr size_t kNamed = 10;
    std::string text =
        "次の項目はポートが1から65535までの数字でないため、監視できません。\n"
        "削除してから、正しいポートで追加し直してください。\n";
    for (size_t i = 0; i < lines.size() && i < kNamed; ++i) text += "\n" + lines[i];
    // With 12 bad lines, ten are named and this adds a count of 2; with exactly 10 there is no
    // count.
    if (lines.size() > kNamed) text += "\nほか" + std::to_string(lines.size() - kNamed) + "件";
    return text;
}

std::string DefaultPortForKind(const std::string& kind) {
    if (kind == kKindTcp) return "";  // no port is usual enough to preset
    return kind == kKindHttps ? "443" : "80";
}

// Takes the read result by value and moves its lines into the result at once, so each early return
// below still carries the list as it was read.
TargetEditResult ApplyTargetEdit(TargetFileRead current, const TargetEdit& edit, size_t maxBytes,
                                 size_t maxLines) {
    TargetEditResult result;
    result.lines = std::move(current.lines);
    // Tested before anything else: writing back a partly read list would drop the lines that were
    // not read.
    if (current.state != TargetFileState::Whole) {
        result.outcome = TargetEditOutcome::NotWhole;
        return result;
    }
    if (!edit.line) {
        result.outcome = TargetEditOutcome::NothingSelected;
        return result;
    }
    if (edit.kind == TargetEdit::Kind::Add) {
        result.lines.push_back(*edit.line);
        // The bounds are tested with the new line already in place, and the line is taken out
        // again if the list no longer fits. This keeps the file within what a later read can take
        // in whole.
        if (!TargetLinesFit(result.lines, maxBytes, maxLines)) {
            result.lines.pop_back();
            result.outcome = TargetEditOutcome::Full;
            return result;
        }
        result.at = result.lines.size() - 1;
        result.outcome = TargetEditOutcome::Changed;
        return result;
    }
    // The match is on the exact text of the line, not on a position, since the file may have
    // changed since the list box was filled. Of two equal lines only the first goes; one that was
    // edited meanwhile counts as AlreadyGone.
    const auto found = std::find(result.lines.begin(), result.lines.end(), *edit.line);
    if (found == result.lines.end()) {
        result.outcome = TargetEditOutcome::AlreadyGone;
        return result;
    }
    // Worked out before erase, which invalidates the iterator. Removing the third line gives 2,
    // its index in the list before the removal.
    result.at = static_cast<size_t>(found - result.lines.begin());
    result.lines.erase(found);
    result.outcome = TargetEditOutcome::Changed;
    return result;
}

std::string TargetEditMessage(TargetEditOutcome outcome) {
    switch (outcome) {
    case TargetEditOutcome::NotWhole:
        return kListNotWholeMessage;
    case TargetEditOutcome::Full:
        return TargetListFullMessage();
    case TargetEditOutcome::NothingSelected:
        return kNothingSelectedMessage;
    case TargetEditOutcome::Changed:
    case TargetEditOutcome::AlreadyGone:
        break;
    }
    return std::string();
}
