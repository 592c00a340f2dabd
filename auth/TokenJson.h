#pragma once
// The JSON of token answers and stored records (nlohmann/json), as the auth room alone reads
// and writes it: every text it held is wiped before its memory goes back.
#include <nlohmann/json.hpp>

#include <string>

// Every string inside `value`, keys aside, overwritten.
void WipeJsonStrings(nlohmann::json& value);
// The string member `name` of `object`, or empty text.
std::string JsonStringField(const nlohmann::json& object, const char* name);
