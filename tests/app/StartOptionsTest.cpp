// Tovrel.exe's command line: /tray starts in the notification area; nothing else counts.
#include "app/StartOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(StartOptions, OnlyTheTraySwitchStartsInTheTray) {
    struct Case {
        std::vector<std::string> arguments;
        bool inTray;
    };
    const Case cases[] = {
        {{}, false},
        {{"/tray"}, true},
        {{"/TRAY"}, true},
        {{"/Tray"}, true},
        // Among others, which are ignored, anywhere.
        {{"--unknown", "/tray"}, true},
        {{"/tray", "x"}, true},
        // Not the switch: other spellings, other switches, more or less of it.
        {{"tray"}, false},
        {{"-tray"}, false},
        {{"/tra"}, false},
        {{"/trayx"}, false},
        {{"/tray "}, false},
        {{"/t"}, false},
        {{""}, false},
        {{"/s", "/startup"}, false},
        // A double-byte character is no letter of the switch: "/ｔｒａｙ" in full width.
        {{"/\x82\x94\x82\x92\x82\x81\x82\x99"}, false},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& a : c.arguments) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(ParseStartOptions(c.arguments).inTray, c.inTray);
    }
}

}  // namespace
