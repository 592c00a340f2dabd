#include "text/SecureWipe.h"

void WipeText(std::string& text) {
    // Growing to the capacity reallocates nothing; it makes the bytes past the end ours to wipe.
    text.resize(text.capacity());
    WipeBytes(&text[0], text.size());
    text.clear();
}
