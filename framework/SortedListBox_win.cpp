#include "framework/SortedListBox_win.h"

#include "platform/Cp932Text_win.h"

#include <algorithm>
#include <numeric>

namespace ListControl {
namespace {

// What a sorted list box compares by: its locale, letter case ignored.
const DWORD kListOrderFlags = NORM_IGNORECASE;

// A sort key orders texts as CompareStringW does, and is made once per item instead of once
// per comparison.
std::string SortKey(LCID locale, const std::wstring& text) {
    const int size =
        LCMapStringW(locale, LCMAP_SORTKEY | kListOrderFlags, text.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::string();
    std::string key(static_cast<size_t>(size), '\0');
    LCMapStringW(locale, LCMAP_SORTKEY | kListOrderFlags, text.c_str(), -1,
                 reinterpret_cast<LPWSTR>(&key[0]), size);
    return key;
}

bool AddEach(HWND list, const std::vector<std::wstring>& texts) {
    for (const std::wstring& text : texts) {
        if (SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())) < 0)
            return false;
    }
    return true;
}

}  // namespace

bool FillSortedList(HWND list, const std::vector<std::string>& items) {
    std::vector<std::wstring> texts;
    texts.reserve(items.size());
    size_t characters = 0;
    for (const std::string& item : items) {
        texts.push_back(WideFromCp932(item));
        characters += texts.back().size() + 1;
    }
    const LCID locale = static_cast<LCID>(SendMessageW(list, LB_GETLOCALE, 0, 0));
    std::vector<size_t> order(texts.size());
    {
        std::vector<std::string> keys;
        keys.reserve(texts.size());
        for (const std::wstring& text : texts) keys.push_back(SortKey(locale, text));
        std::iota(order.begin(), order.end(), size_t{0});
        // Stable, so that a list in the box's own order, as the program writes it, stays as it is.
        std::stable_sort(order.begin(), order.end(),
                         [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    }

    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(texts.size()),
                 static_cast<LPARAM>(characters * sizeof(wchar_t)));
    bool ok = true;
    bool inOrder = true;
    for (size_t k = 0; k < order.size() && ok && inOrder; ++k) {
        const std::wstring& text = texts[order[k]];
        // Each item goes at the end, so the box must agree that it belongs after the one
        // before; its own later insertions search the order it holds.
        if (k > 0 && CompareStringW(locale, kListOrderFlags, texts[order[k - 1]].c_str(), -1,
                                    text.c_str(), -1) == CSTR_GREATER_THAN) {
            inOrder = false;
            break;
        }
        ok = SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(text.c_str())) >= 0;
    }
    if (ok && !inOrder) {
        // The keys and the box's comparison disagree: the box places every item itself.
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        ok = AddEach(list, texts);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    return ok;
}

}  // namespace ListControl
