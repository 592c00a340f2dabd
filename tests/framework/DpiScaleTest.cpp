// The sizes of a window's layout at another DPI: portable, natively under the sanitizers too.
#include "framework/DpiScale.h"

#include <gtest/gtest.h>

namespace {

TEST(DpiScale, RoundsToTheNearestPixelAsMulDivDoes) {
    struct Case {
        int value, from, to, expected;
    } cases[] = {
        {10, 96, 144, 15},
        {11, 96, 144, 17},  // 16.5 rounds up
        {7, 96, 120, 9},    // 8.75
        {-11, 96, 144, -17},
        {0, 96, 192, 0},
        {100, 96, 96, 100},
        {15, 144, 96, 10},
        {17, 144, 96, 11},  // 11.33
        {5, 0, 144, 5},
        {5, 96, 0, 5},              // no DPI: as it is
        {100000, 96, 192, 200000},  // no overflow on the way
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpi::Scale(c.value, c.from, c.to), c.expected)
            << c.value << " " << c.from << "->" << c.to;
    }
}

TEST(DpiScale, EdgesScaleOnTheirOwnSoNeighboursStayNeighbours) {
    // Two controls that touch at 96 DPI touch at 144 and at 120.
    const dpi::Rect left{7, 3, 33, 20}, right{33, 3, 61, 20};
    for (int to : {120, 144, 168, 192}) {
        const dpi::Rect a = dpi::ScaleRect(left, 96, to), b = dpi::ScaleRect(right, 96, to);
        EXPECT_EQ(a.right, b.left) << to;
        EXPECT_EQ(a.top, b.top) << to;
    }
    EXPECT_TRUE(dpi::ScaleRect(left, 96, 192) == (dpi::Rect{14, 6, 66, 40}));
}

TEST(DpiScale, PicturesDrawnFor100PercentGrowWithTheDpi) {
    EXPECT_EQ(dpi::PictureSize(49, 96), 49);
    EXPECT_EQ(dpi::PictureSize(49, 144), 74);  // 73.5
    EXPECT_EQ(dpi::PictureSize(49, 192), 98);
    EXPECT_EQ(dpi::PictureSize(19, 120), 24);  // 23.75
}

}  // namespace
