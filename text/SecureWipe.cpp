#include "text/SecureWipe.h"

#include <algorithm>

void WipeText(std::string& text) {
    // Growing to the capacity reallocates nothing; it makes the bytes past the end ours to wipe.
    text.resize(text.capacity());
    WipeBytes(&text[0], text.size());
    text.clear();
}

void AppendToSecret(std::string& text, const char* bytes, size_t size) {
    if (text.size() + size > text.capacity()) {
        std::string grown;
        grown.reserve(std::max(text.size() + size, 2 * text.capacity()));
        grown.append(text);
        WipeText(text);
        text.swap(grown);
    }
    text.append(bytes, size);
}
