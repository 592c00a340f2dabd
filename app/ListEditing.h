#pragma once
// The main dialog's list and interval logic that needs no window: the interval label, which
// item each interval list selects, the order of the add checks, the port a kind presets, and
// what one add or delete does to the list file.
#include "monitor/TargetFile.h"

#include <optional>
#include <string>
#include <vector>

// "現在の監視間隔は、" + hours + "時間" + minutes + "分", the texts as they are.
std::string FormatIntervalLabel(const std::string& hours, const std::string& minutes);

constexpr int kHourItemCount = 24;    // "0" .. "23"
constexpr int kMinuteItemCount = 58;  // "1" .. "58"

// The items of the hour and minute lists, index order.
std::string HourItemText(int index);
std::string MinuteItemText(int index);

// The list index a stored text selects, or -1 when the number falls outside the list.
int HourSelectionIndex(const std::string& hours);
int MinuteSelectionIndex(const std::string& minutes);

// What an add is refused for, in the order the fields are tested. An HTTP, HTTPS or TCP
// target then needs a port of 1 to 65535 in digits (any other can never be checked), and a TCP
// target an address that, as stored, names a host and no path.
enum class TargetInputProblem { None, NoAddress, NoKind, NoPort, BadPort, TcpPath };
TargetInputProblem CheckTargetInput(const std::string& address, const std::string& kind,
                                    const std::string& port);
// The message shown for a refusal; empty for None.
std::string TargetInputMessage(TargetInputProblem problem);

// The lines of the list, as read, whose kind takes a port (HTTP, HTTPS, TCP) and whose port
// is not 1 to 65535 in digits: such a target can never be checked. They stay listed, and are
// named once in a message at start (empty when there are none).
std::vector<std::string> LinesWithBadPort(const std::vector<std::string>& lines);
std::string BadPortLinesMessage(const std::vector<std::string>& lines);

// The port a kind presets in the port field: "443" for HTTPS, nothing for TCP, "80" for the
// others.
std::string DefaultPortForKind(const std::string& kind);

// Why the list file was not read whole, shown once it is loaded; empty for a whole list.
std::string TargetFileProblemMessage(TargetFileState state);
// An add that would take the list past the bounds of what is read back whole.
std::string TargetListFullMessage();

// One add or delete of one line. It is applied to the list file as it is when the button is
// pressed, not to what the list box shows: the file is shared by everyone on the machine and
// edited by hand, so others may have changed it since it was loaded.
struct TargetEdit {
    enum class Kind { Add, Delete };
    Kind kind;
    std::optional<std::string> line;  // the added line; the selected one, none if nothing is

    static TargetEdit Add(std::string line) { return {Kind::Add, std::move(line)}; }
    static TargetEdit Delete(std::optional<std::string> selected) {
        return {Kind::Delete, std::move(selected)};
    }
};

enum class TargetEditOutcome {
    Changed,          // the line was added, or its first copy removed: the list is written
    NotWhole,         // the file was not read whole: nothing may be written over it
    Full,             // the added line would take the list past the bounds
    NothingSelected,  // a delete without a selection
    AlreadyGone,      // the selected line is no longer in the file: nothing is left to remove
};

struct TargetEditResult {
    TargetEditOutcome outcome = TargetEditOutcome::NotWhole;
    std::vector<std::string> lines;  // the list to show; written only when Changed
    size_t at = 0;                   // Changed: where the line was added (the end) or removed
};

// `current` is the file as just read. Only Changed changes the lines; the others give them as
// read, so that the list box shows the file as it is.
TargetEditResult ApplyTargetEdit(TargetFileRead current, const TargetEdit& edit,
                                 size_t maxBytes = kMaxTargetFileBytes,
                                 size_t maxLines = kMaxTargetFileLines);
// What the user is told after an edit; empty when the list box shows all there is to know.
// A line someone else removed first is simply gone, as the user wanted.
std::string TargetEditMessage(TargetEditOutcome outcome);

extern const char kListNotWholeMessage[];       // add or delete while the list is not whole
extern const char kNothingSelectedMessage[];    // delete without a selection
extern const char kIntervalStoredMessage[];     // after a new interval, before the program ends
extern const char kUnsupportedSystemMessage[];  // no shared application data folder
