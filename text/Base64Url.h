#pragma once
// Base64 with the URL and file name safe alphabet (RFC 4648 section 5), without padding: the
// form of random values and digests that travel inside addresses.
#include <cstddef>
#include <cstdint>
#include <string>

std::string Base64Url(const uint8_t* bytes, size_t size);
