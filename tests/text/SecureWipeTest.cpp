// The wipe for secrets: every byte it is given, and the whole storage of a text, also the
// part past its end where a moved-away short text leaves its bytes. Under Wine this is
// SecureZeroMemory, natively the volatile loop.
#include "text/SecureWipe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Every byte of the text's storage, up to its capacity, is zero.
bool StorageIsZero(const std::string& text) {
    const char* storage = text.data();
    for (size_t i = 0; i < text.capacity(); ++i)
        if (storage[i] != '\0') return false;
    return true;
}

TEST(WipeBytes, ZeroesExactlyTheBytesGiven) {
    char buffer[8] = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    WipeBytes(buffer + 1, 6);
    EXPECT_EQ(std::string(buffer, 8), std::string("p\0\0\0\0\0\0d", 8));
    WipeBytes(nullptr, 4);  // nothing to wipe
    WipeBytes(buffer, 0);
    EXPECT_EQ(buffer[0], 'p');
}

TEST(WipeText, EmptiesTheTextAndZeroesItsWholeStorage) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"short", "pw-1234"},
        {"long", std::string(300, 's')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        text.reserve(text.size() + 40);  // room past the end, holding old bytes below
        text += std::string(20, 'x');
        text.resize(c.text.size());
        const size_t capacity = text.capacity();
        WipeText(text);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.capacity(), capacity);  // wiped where it lies, not moved first
        EXPECT_TRUE(StorageIsZero(text));
    }
}

TEST(WipeText, ReachesTheBytesAMovedShortTextLeftBehind) {
    std::string secret = "pw-1234";
    const std::string taken = std::move(secret);
    EXPECT_EQ(taken, "pw-1234");
    WipeText(secret);
    EXPECT_TRUE(StorageIsZero(secret));
}

TEST(CWipeOnExit, WipesOnLeavingTheScope) {
    std::string line = "cGFzc3dvcmQ=";
    {
        CWipeOnExit wipe(line);
        EXPECT_EQ(line, "cGFzc3dvcmQ=");
    }
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(StorageIsZero(line));
}

// The text comes out as a plain append would make it; with room it stays where it is, and
// when it must grow it at least doubles, so that it moves (and wipes what it leaves) seldom.
TEST(AppendToSecret, AppendsInPlaceWithRoomAndAtLeastDoublesWithout) {
    std::string text;
    text.reserve(64);
    const char* const before = text.data();
    AppendToSecret(text, "rt-", 3);
    AppendToSecret(text, "abc", 3);
    EXPECT_EQ(text, "rt-abc");
    EXPECT_EQ(text.data(), before);
    std::string expected = text;
    size_t capacity = text.capacity();
    for (int piece = 0; piece < 200; ++piece) {
        const std::string more(piece % 7 + 1, static_cast<char>('a' + piece % 26));
        AppendToSecret(text, more.data(), more.size());
        expected += more;
        if (text.capacity() != capacity) {
            EXPECT_GE(text.capacity(), 2 * capacity);
            capacity = text.capacity();
        }
    }
    EXPECT_EQ(text, expected);
    AppendToSecret(text, "", 0);
    EXPECT_EQ(text, expected);
}

}  // namespace
