// The encoders of addresses and form bodies: Base64url without padding, percent-encoding that
// keeps only the unreserved characters, and form fields taken apart.
#include "text/Base64Url.h"
#include "text/PercentEncoding.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The three bytes split into the six-bit values 62, 63, 62, 63, so both characters in which this
// alphabet differs from plain Base64 show up. Prefixes of one and two bytes give two and three
// characters, with no "=" after them.
TEST(Base64Url, HasNoPaddingAndTheUrlAlphabet) {
    const uint8_t bytes[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(Base64Url(bytes, 3), "-_-_");
    EXPECT_EQ(Base64Url(bytes, 1), "-w");
    EXPECT_EQ(Base64Url(bytes, 2), "-_8");
}

TEST(PercentEncoding, KeepsOnlyTheUnreserved) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"http://127.0.0.1:5/", "http%3A%2F%2F127.0.0.1%3A5%2F"},
        {"x+y&z=1?#%", "x%2By%26z%3D1%3F%23%25"},
        {"\x01\xff", "%01%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
        // Decoding the expected text must give the input back, byte 0xFF and the empty text
        // included.
        std::string back;
        EXPECT_TRUE(PercentDecode(c.out, back));
        EXPECT_EQ(back, c.in);
    }
    std::string out;
    // A plus decodes to a blank although the encoder writes %20, and lower-case hex digits are
    // accepted.
    EXPECT_TRUE(PercentDecode("a+b%2b", out));
    EXPECT_EQ(out, "a b+");
    for (const char* broken : {"%", "%4", "%zz", "a%g0"}) EXPECT_FALSE(PercentDecode(broken, out));
}

TEST(PercentEncoding, FormFieldsAreDecodedAndANameGivenTwiceIsRefused) {
    std::map<std::string, std::string> fields;
    // The empty piece between the two "&" is skipped, and a name without "=" counts as a field
    // with an empty value.
    ASSERT_TRUE(ParseFormFields("code=a%2Fb+c&state=S1&&empty=&bare", fields));
    EXPECT_EQ(fields, (std::map<std::string, std::string>{
                          {"code", "a/b c"}, {"state", "S1"}, {"empty", ""}, {"bare", ""}}));
    fields.clear();
    EXPECT_TRUE(ParseFormFields("", fields));
    EXPECT_TRUE(fields.empty());
    // A repeated name is refused even when both values are equal.
    for (const char* broken : {"a=1&a=2", "a=%zz", "%g0=1", "state=S1&state=S1"}) {
        fields.clear();
        EXPECT_FALSE(ParseFormFields(broken, fields)) << broken;
    }
}

}  // namespace
