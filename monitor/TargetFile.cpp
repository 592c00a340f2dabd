#include "monitor/TargetFile.h"

std::string TargetFilePath(const std::string& dataFolder) { return dataFolder + "\\URL.TXT"; }

std::vector<std::string> SplitTargetFileContent(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        size_t length = end - start;
        if (length > 0 && content[end - 1] == '\r') --length;
        lines.push_back(content.substr(start, length));
        start = end + 1;
    }
    return lines;
}

std::string JoinTargetFileContent(const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    return content;
}
