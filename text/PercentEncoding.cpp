/*
 * Escapes byte text for URIs and takes form-encoded text apart again. Encoding sizes its result
 * first, then appends into that one reservation. ParseFormFields cuts the text at each "&", splits
 * a piece at its first "=" and sends both halves through PercentDecode. Its working strings sit
 * under wipe guards, so early returns clear them too.
 */
#include "text/PercentEncoding.h"

#include "text/SecureWipe.h"

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

size_t PercentEncodedSize(const std::string& text) {
    size_t size = 0;
    for (unsigned char c : text) size += Unreserved(c) ? 1 : 3;
    return size;
}

void AppendPercentEncoded(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

std::string PercentEncode(const std::string& text) {
    std::string out;
    out.reserve(PercentEncodedSize(text));
    AppendPercentEncoded(out, text);
    return out;
}

// `text` and `decoded` must be different strings, since `decoded` is wiped before `text` is read.
bool PercentDecode(const std::string& text, std::string& decoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    WipeText(decoded);
    decoded.reserve(text.size());  // never longer than what it decodes
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%') {
            // Two digits must follow: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return false;
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return true;
}

bool ParseFormFields(const std::string& text, std::map<std::string, std::string>& fields) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        CWipeOnExit wipePair(pair);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            // Without "=" the whole piece is the name and its value stays empty.
            std::string encoded = pair.substr(0, equals);
            CWipeOnExit wipeEncoded(encoded);
            std::string name;
            std::string value;
            CWipeOnExit wipeName(name);
            CWipeOnExit wipeValue(value);
            if (!PercentDecode(encoded, name)) return false;
            if (equals != std::string::npos) {
                // Wiped before reuse, as a shorter value would leave the name's tail behind and a
                // longer one could move to a new buffer.
                WipeText(encoded);
                encoded.assign(pair, equals + 1, std::string::npos);
                if (!PercentDecode(encoded, value)) return false;
            }
            // Names are compared decoded, so "a" and "%61" clash, as does a name the map held on
            // entry. Fields stored before a failure remain.
            if (fields.count(name) != 0) return false;
            fields[name] = value;
        }
        // With no "&" left, this passes the size and ends the loop.
        start = end + 1;
    }
    return true;
}
