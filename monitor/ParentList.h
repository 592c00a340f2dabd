#pragma once
// Parents.txt in the data folder: which target speaks for which. One line per child: the
// child's target line, a TAB, the parent's target line, each exactly as in URL.TXT; code page
// 932, CR LF, read as the list is read (within its bounds, never half of an editor's save).
// A child down in the same pass as its parent is listed in the parent's notice
// (notify/AlertRules.h). Portable: the file goes through TargetFile.h.
#include "monitor/TargetFile.h"

#include <map>
#include <string>
#include <vector>

inline constexpr char kParentsFileName[] = "Parents.txt";

// The file's path: the data folder (ends in "\") and the name.
std::string ParentsFilePath(const std::string& dataFolder);

// What the file says, as the program uses it: child line → parent line, and a line of words
// (code page 932) for every file line not used and for a file not read whole.
struct CParentRead {
    std::map<std::string, std::string> parents;
    std::vector<std::string> problems;
};

// The lines as read from the file (`state` how far) against the listed target lines:
//   a line without a TAB, or with a NUL        ignored, with a message
//   a child or parent not on the list          ignored, with a message
//   a parent of itself                         refused, with a message
//   a child named again (the later line)       refused, with a message
//   a line that would close a cycle            refused, with a message
// Empty lines are skipped. A parent removed from the list leaves its children on their own.
CParentRead ReadParentLines(const std::vector<std::string>& lines, TargetFileState state,
                            const std::vector<std::string>& listed);

// The lines of `lines` with the child's line set to `parent` (replacing any line for that
// child), or with every line for the child removed when `parent` is empty; other lines, even
// ones that cannot be used, stay as they are.
std::vector<std::string> WithParent(const std::vector<std::string>& lines, const std::string& child,
                                    const std::string& parent);
// The parent the file's lines give `child`, or empty.
std::string ParentOf(const std::vector<std::string>& lines, const std::string& child);
// Whether setting `parent` for `child` would be refused: itself, or a cycle through the lines'
// usable parents. Words for the message, or empty when it can be set.
std::string ParentRefusal(const CParentRead& read, const std::string& child,
                          const std::string& parent);
