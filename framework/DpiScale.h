#pragma once
// Sizes for a window's DPI, apart from any window, so that the rules are tested natively.
// A window's layout is kept as it was made (its controls' rectangles at the DPI the dialog
// manager laid it out for) and every later layout is computed from that one, never from the
// last: a window moved between monitors back and forth ends where it began, to the pixel.
#include <cstdint>

namespace dpi {

// The DPI at which pictures and the layouts of the templates are drawn (100 %).
constexpr int kBaseDpi = 96;

// `value` taken from `fromDpi` to `toDpi`, rounded to the nearest pixel (halves away from
// zero), as MulDiv does. A DPI of 0 or less leaves the value as it is.
constexpr int Scale(int value, int fromDpi, int toDpi) {
    if (fromDpi <= 0 || toDpi <= 0 || fromDpi == toDpi) return value;
    const int64_t product = static_cast<int64_t>(value) * toDpi;
    const int64_t half = fromDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / fromDpi
                                         : -((-product + half) / fromDpi));
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

// Every edge scaled on its own, so that controls that touch or line up at one DPI touch and
// line up at every other.
constexpr Rect ScaleRect(const Rect& rect, int fromDpi, int toDpi) {
    return Rect{Scale(rect.left, fromDpi, toDpi), Scale(rect.top, fromDpi, toDpi),
                Scale(rect.right, fromDpi, toDpi), Scale(rect.bottom, fromDpi, toDpi)};
}

// A picture drawn for kBaseDpi, as large as it shows at `toDpi`.
constexpr int PictureSize(int size, int toDpi) { return Scale(size, kBaseDpi, toDpi); }

}  // namespace dpi
