#pragma once
// The JSON of token answers and of the stored record: the members of one object, read from
// whatever JSON an endpoint sends, and the record written. Nesting is bounded before anything
// deeper is read, nothing is built of what is not taken, and every text that held a token is
// wiped before its memory goes back, nlohmann/json's own buffers included.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// A token answer is one object of a few members; nesting deeper than this (the object itself
// is one level) is no answer of any token endpoint, and is refused as soon as it is met.
constexpr size_t kMaxJsonDepth = 64;

struct CJsonMember {
    CJsonMember() = default;
    CJsonMember(const CJsonMember&) = default;
    CJsonMember& operator=(const CJsonMember&) = default;
    ~CJsonMember();

    enum class Kind {
        kString,
        kInteger,  // a whole number within int64_t
        kNumber,   // any other number: a fraction, an exponent, or beyond int64_t
        kOther,    // true, false, null, an object or an array
    };
    Kind kind = Kind::kOther;
    std::string text;     // kString, decoded
    int64_t integer = 0;  // kInteger
    double number = 0;    // kInteger and kNumber
};
using CJsonMembers = std::map<std::string, CJsonMember>;

// The members of `text`, which must be one JSON object (RFC 8259, blanks around it, nothing
// else) nested at most kMaxJsonDepth deep, with no member name twice (which of the two would
// count is anybody's guess). false for anything else, with `members` left empty.
bool ReadJsonObject(const std::string& text, CJsonMembers& members);
// The same for the members of the object that is `text`'s member `within` (Graph's
// {"error":{"code":...,"message":...}}), under the same rules; members empty when `within`
// is not there or is no object, false for a text that is no such JSON object.
bool ReadJsonObjectMember(const std::string& text, const std::string& within,
                          CJsonMembers& members);

// `text` as a JSON string: quoted, with '"', '\' and the control bytes escaped. The size is
// exact, so that a caller can reserve the whole of what it writes before a secret goes in.
size_t JsonStringSize(const std::string& text);
void AppendJsonString(std::string& out, const std::string& text);
