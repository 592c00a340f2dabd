#pragma once
// Filling a sorted list box (LBS_SORT) with many items at once. Added one by one, each item
// is compared with a score of others and the box repaints after every one: 100,000 items
// then take minutes.
#include <windows.h>

#include <string>
#include <vector>

namespace ListControl {
// Replaces the items of a sorted list box with `items` (code page 932 text), in the order the
// list box itself gives them. False when the list box ran out of room for them.
bool FillSortedList(HWND list, const std::vector<std::string>& items);
}  // namespace ListControl
