/*
 * Turns tab-separated child and parent lines into a map from child to parent, and edits those
 * lines for a caller that changes one child's parent. ReadParentLines takes lines in file order
 * and accepts a link only if it fits the links accepted before it, so the map never holds a cycle.
 * ParentRefusal tests a proposed link against that map, while WithParent and ParentOf work on the
 * raw lines without checking them against the target list. Nothing here reads or writes a file or
 * keeps state between calls.
 */
#include "monitor/ParentList.h"

#include <set>

namespace {

// A line for a message: as written, cut so a long one does not fill the window.
std::string Shown(const std::string& line) {
    std::string shown;
    for (size_t at = 0; at < line.size() && shown.size() < 60;) {
        // In code page 932 these lead bytes start a two-byte character, which is copied whole so
        // that the cut never splits it. A character starting at byte 59 therefore brings the text
        // to 61 bytes.
        const unsigned char b = static_cast<unsigned char>(line[at]);
        if (b < 0x20 || b == 0x7F) {
            shown += ' ';
            ++at;
            continue;
        }
        const size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        shown += line.substr(at, width);
        at += width;
    }
    // Control bytes were replaced one for one, so the copy is shorter than the line only when it
    // was cut.
    if (shown.size() < line.size()) shown += "…";
    return shown;
}

std::string AtLine(size_t index) { return "Parents.txt の " + std::to_string(index + 1) + " 行目"; }

// Whether `parent`'s chain of parents reaches `child`.
bool Reaches(const std::map<std::string, std::string>& parents, const std::string& parent,
             const std::string& child) {
    std::string at = parent;
    // A chain without a cycle visits at most parents.size() + 1 lines, the start included, so the
    // bound ends the walk even if the map held a cycle that misses the child.
    for (size_t step = 0; step <= parents.size(); ++step) {
        if (at == child) return true;
        const auto next = parents.find(at);
        if (next == parents.end()) return false;
        at = next->second;
    }
    return true;  // a chain longer than the map is a cycle already
}

bool Split(const std::string& line, std::string& child, std::string& parent) {
    // Only the first TAB separates; a later one stays in the parent's text.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    child = line.substr(0, tab);
    parent = line.substr(tab + 1);
    return true;
}

}  // namespace

std::string ParentsFilePath(const std::string& dataFolder) { return dataFolder + kParentsFileName; }

CParentRead ReadParentLines(const std::vector<std::string>& lines, TargetFileState state,
                            const std::vector<std::string>& listed) {
    CParentRead read;
    if (state == TargetFileState::TooLarge)
        read.problems.push_back("Parents.txt が大きすぎるため、初めの部分だけを使っています。");
    else if (state == TargetFileState::Unreadable)
        read.problems.push_back(
            "Parents.txt を最後まで読めなかったため、読めた部分だけを使っています。");
    const std::set<std::string> onList(listed.begin(), listed.end());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Skipped lines still count in i, so the numbers in messages match the lines given.
        if (line.empty()) continue;
        std::string child, parent;
        if (line.find('\0') != std::string::npos) {
            read.problems.push_back(AtLine(i) + "に使えない文字（NUL）があるため、使いません。");
            continue;
        }
        if (!Split(line, child, parent)) {
            read.problems.push_back(AtLine(i) + "にタブがないため、使いません：" + Shown(line));
            continue;
        }
        if (child == parent) {
            read.problems.push_back(AtLine(i) + "は、自分自身を親にしているため、使いません：" +
                                    Shown(child));
            continue;
        }
        // The match is on exact bytes. When both are missing from the list, the message shows the
        // child.
        if (!onList.count(child) || !onList.count(parent)) {
            read.problems.push_back(AtLine(i) +
                                    "は、監視リストにない項目を指しているため、使いません：" +
                                    Shown(!onList.count(child) ? child : parent));
            continue;
        }
        // The first usable line for a child wins; a line rejected above does not take its place.
        if (read.parents.count(child)) {
            read.problems.push_back(
                AtLine(i) + "は、すでに親のある項目の2つ目の親のため、使いません：" + Shown(child));
            continue;
        }
        // With A→B and B→C accepted, a line C→A is refused, because the walk from A goes through B
        // to C.
        if (Reaches(read.parents, parent, child)) {
            read.problems.push_back(AtLine(i) + "は、親子が輪になるため、使いません：" +
                                    Shown(child));
            continue;
        }
        read.parents[child] = parent;
    }
    return read;
}

std::vector<std::string> WithParent(const std::vector<std::string>& lines, const std::string& child,
                                    const std::string& parent) {
    std::vector<std::string> kept;
    bool placed = false;
    for (const std::string& line : lines) {
        std::string c, p;
        // The new link takes the place of the child's first line and further lines for that child
        // are dropped; without an earlier line it goes at the end.
        if (Split(line, c, p) && c == child) {
            if (!parent.empty() && !placed) {
                kept.push_back(child + "\t" + parent);
                placed = true;
            }
            continue;
        }
        kept.push_back(line);
    }
    if (!parent.empty() && !placed) kept.push_back(child + "\t" + parent);
    return kept;
}

std::string ParentOf(const std::vector<std::string>& lines, const std::string& child) {
    for (const std::string& line : lines) {
        std::string c, p;
        if (Split(line, c, p) && c == child) return p;
    }
    return std::string();
}

std::string ParentRefusal(const CParentRead& read, const std::string& child,
                          const std::string& parent) {
    if (child == parent) return "項目を、それ自身の親にはできません。";
    std::map<std::string, std::string> parents = read.parents;
    // Works on a copy without the child's present link, since the new parent would replace it.
    parents.erase(child);
    if (Reaches(parents, parent, child)) return "その項目を親にすると、親子が輪になります。";
    return std::string();
}
