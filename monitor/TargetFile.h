#pragma once
// The list file URL.TXT: one target line per text line, CR LF written, LF or CR LF read.
#include <string>
#include <vector>

// The list file's path: the data folder, "\", "URL.TXT". The data folder already ends in a
// backslash; the doubled one is how the program has always formed the path, and reads as one.
std::string TargetFilePath(const std::string& dataFolder);

// Lines of a file's content without their line ends; a last line without an end counts, and
// empty lines are kept.
std::vector<std::string> SplitTargetFileContent(const std::string& content);
// Every line followed by CR LF.
std::string JoinTargetFileContent(const std::vector<std::string>& lines);

// The list as it stands; a missing or unreadable file is an empty list. Readers get either
// the old list or the new one whole, never a half-written file.
std::vector<std::string> ReadTargetFile(const std::string& path);

// Replaces the list in one step: the lines go to a temporary file in the same folder, which
// then takes the place of `path`. On failure the old file stays as it was and false returns.
bool WriteTargetFile(const std::string& path, const std::vector<std::string>& lines);
