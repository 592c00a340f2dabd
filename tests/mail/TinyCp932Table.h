#pragma once
// Code page 932 to UTF-8 for the few characters the portable tests use; the deliverables
// take the system's table instead (Utf8FromCp932 in mail/SendMail_win.h). Any other
// character fails the conversion, as a real table would fail on a byte that is no character.
#include "mail/SmtpMessage.h"

#include <map>
#include <string>

inline bool TinyUtf8FromCp932(const std::string& cp932, std::string& utf8) {
    static const std::map<std::string, std::string> kTable = {
        {"\xB1", u8"ｱ"},      {"\xB6", u8"ｶ"},      {"\xDE", u8"ﾞ"},          {"\xC3", u8"ﾃ"},
        {"\xBD", u8"ｽ"},      {"\xC4", u8"ﾄ"},      {"\x87\x40", u8"①"},      {"\x87\x54", u8"Ⅰ"},
        {"\xFB\xFC", u8"髙"}, {"\xED\x40", u8"纊"}, {"\xF0\x40", u8"\uE000"}, {"\x81\x60", u8"～"},
        {"\x81\x7C", u8"－"}, {"\x83\x65", u8"テ"}, {"\x83\x58", u8"ス"},     {"\x83\x67", u8"ト"},
        {"\x91\x97", u8"送"}, {"\x90\x4D", u8"信"}, {"\x81\x40", u8"　"},     {"\xFA\xB1", u8"﨑"},
        {"\x83\x7C", u8"ポ"}, {"\x81\x5B", u8"ー"}, {"\x83\x54", u8"サ"},     {"\x83\x6F", u8"バ"},
        {"\x97\xE1", u8"例"}, {"\x82\xA6", u8"え"},
    };
    utf8.clear();
    for (size_t pos = 0; pos < cp932.size();) {
        const unsigned char byte = static_cast<unsigned char>(cp932[pos]);
        if (byte < 0x80) {
            utf8 += cp932[pos++];
            continue;
        }
        const size_t width = (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0 ? 2 : 1;
        const auto found = kTable.find(cp932.substr(pos, width));
        if (found == kTable.end()) return false;
        utf8 += found->second;
        pos += width;
    }
    return true;
}
