/*
 * Turns the bytes of the list file into lines and back, within bounds on bytes and lines. Feed
 * takes the bytes in pieces of any size and carries an unfinished line over in m_partial; Finish
 * or Abandon then hands the lines out, which empties the parser, so it serves one file.
 */
#include "monitor/TargetFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

std::string TargetFilePath(const std::string& dataFolder) { return dataFolder + "\\URL.TXT"; }

CTargetFileParser::CTargetFileParser(size_t maxBytes, size_t maxLines)
    : m_maxBytes(maxBytes), m_maxLines(maxLines) {}

void CTargetFileParser::TakeLine(std::string line) {
    // Exactly m_maxLines lines are still whole; the next one sets m_over.
    if (m_lines.size() >= m_maxLines) {
        m_over = true;
        return;
    }
    m_lines.push_back(std::move(line));
}

bool CTargetFileParser::Feed(const char* data, size_t size) {
    if (m_over) return false;
    // m_bytes never passes m_maxBytes, so this cannot wrap. With a bound of 10 and 8 bytes taken,
    // a piece of 5 gives its first 2 and then ends the reading.
    const size_t room = m_maxBytes - m_bytes;
    const bool passes = size > room;
    const char* const end = data + (passes ? room : size);
    m_bytes += static_cast<size_t>(end - data);
    while (data < end && !m_over) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', end - data));
        if (!lf) {
            m_partial.append(data, end);
            break;
        }
        m_partial.append(data, lf);
        // Looked for in the joined line, so a CR LF split between two pieces is still removed
        // whole.
        if (!m_partial.empty() && m_partial.back() == '\r') m_partial.pop_back();
        TakeLine(std::move(m_partial));
        m_partial.clear();
        data = lf + 1;
    }
    if (passes) m_over = true;
    return !m_over;
}

TargetFileRead CTargetFileParser::Finish() {
    // A last line without its end is read too, unless a bound cut it.
    if (!m_over && !m_partial.empty()) TakeLine(std::move(m_partial));
    m_partial.clear();
    TargetFileRead read;
    read.lines = std::move(m_lines);
    read.state = m_over ? TargetFileState::TooLarge : TargetFileState::Whole;
    return read;
}

TargetFileRead CTargetFileParser::Abandon() {
    TargetFileRead read;
    // The unfinished line in m_partial is left out, since its end was never seen.
    read.lines = std::move(m_lines);
    read.state = TargetFileState::Unreadable;
    return read;
}

std::vector<std::string> SplitTargetFileContent(const std::string& content) {
    CTargetFileParser parser(std::numeric_limits<size_t>::max(),
                             std::numeric_limits<size_t>::max());
    parser.Feed(content.data(), content.size());
    return parser.Finish().lines;
}

std::string JoinTargetFileContent(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return content;
}

bool TargetLinesFit(const std::vector<std::string>& lines, size_t maxBytes, size_t maxLines) {
    if (lines.size() > maxLines) return false;
    size_t bytes = 0;
    for (const std::string& line : lines) {
        // Counted against what is left, so that no sum can wrap.
        if (line.size() > maxBytes - bytes || maxBytes - bytes - line.size() < 2) return false;
        // The 2 is for CR LF. With a bound of 10, "abc" and "def" take 5 each and just fit; "defg"
        // would not.
        bytes += line.size() + 2;
    }
    return true;
}
