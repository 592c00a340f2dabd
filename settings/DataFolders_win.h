#pragma once
// The data folder below the all-users application data folder: "<common app data>\Tovrel\"
// holding URL.TXT, with its "Log" folder.
#include <string>

// Resolves CSIDL_COMMON_APPDATA and creates "\Tovrel\" and "Log" below it, one level each,
// when missing. True with `dataFolder` set (ending in "\"); false, touching nothing, when the
// shared application data folder cannot be resolved.
bool PrepareDataFolders(std::string& dataFolder);

// The same steps from a given shared application data path (without a trailing "\");
// an empty path gives false.
bool PrepareDataFoldersIn(const std::string& commonAppData, std::string& dataFolder);
