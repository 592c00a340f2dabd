// The dialog framework on a real display under Wine: the order of the dialog's calls, the
// owner it gets without a parent, code page 932 text through the controls, the picture button.
#include "framework/BitmapButton_win.h"
#include "framework/Dialog_win.h"
#include "framework/DpiScale.h"
#include "framework/FrameWnd_win.h"
#include "framework/SortedListBox_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const UINT kTemplate = 200;
const int kEdit = 10, kList = 11, kCombo = 12, kCheck = 13, kPicture = 14, kPictureLabel = 15;
const UINT kRunTest = WM_APP + 1;

// Runs `body` inside the dialog's message loop, then ends the dialog with Cancel.
class CTestDialog : public CDialog {
public:
    explicit CTestDialog(std::function<void(CTestDialog&)> body, HWND parent = nullptr)
        : CDialog(kTemplate, parent), m_body(std::move(body)) {}

    std::vector<std::string> calls;
    CBitmapButton picture;
    std::vector<int> dpiChanges;
    using CDialog::LayOutForDpi;

protected:
    int OnCreate() override {
        calls.push_back("create");
        return 0;
    }
    void DoDataExchange() override {
        calls.push_back("exchange");
        BindBitmapButton(kPicture, picture);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        calls.push_back("init");
        PostMessageW(GetSafeHwnd(), kRunTest, 0, 0);
        return TRUE;
    }
    void OnDpiChanged(int dpi) override { dpiChanges.push_back(dpi); }
    void OnCancel() override {
        calls.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override {
        // The controls still exist while the dialog goes.
        calls.push_back(GetDlgItem(kCheck) ? "destroy with controls" : "destroy");
    }
    bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message == kRunTest) {
            if (m_body) m_body(*this);
            PostMessageW(GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
            result = 0;
            return true;
        }
        if (message == WM_APP + 2) throw std::runtime_error("handler failed");
        return false;
    }

private:
    std::function<void(CTestDialog&)> m_body;
};

TEST(Dialog, CallsItsMembersInOrderAndEndsWithTheGivenResult) {
    CTestDialog dialog([](CTestDialog& d) {
        // An exception in a handler stops at the dialog procedure.
        SendMessageW(d.GetSafeHwnd(), WM_APP + 2, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const std::vector<std::string> expected = {"create", "exchange", "init", "cancel",
                                               "destroy with controls"};
    EXPECT_EQ(dialog.calls, expected);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST(Dialog, WithoutParentIsOwnedByTheFrameThenByTheDialogItOpensFrom) {
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create());
    EXPECT_FALSE(IsWindowVisible(frame.GetSafeHwnd()));
    EXPECT_EQ(CFrameWnd::FindThreadFrame(), frame.GetSafeHwnd());

    HWND outerWindow = nullptr, outerOwner = nullptr, innerOwner = nullptr;
    BOOL outerEnabledDuringInner = TRUE;
    CTestDialog outer([&](CTestDialog& o) {
        outerWindow = o.GetSafeHwnd();
        outerOwner = GetWindow(outerWindow, GW_OWNER);
        CTestDialog inner([&](CTestDialog& i) {
            innerOwner = GetWindow(i.GetSafeHwnd(), GW_OWNER);
            outerEnabledDuringInner = IsWindowEnabled(o.GetSafeHwnd());
        });
        inner.DoModal();
    });
    outer.DoModal();
    EXPECT_EQ(outerOwner, frame.GetSafeHwnd());
    EXPECT_EQ(innerOwner, outerWindow);
    EXPECT_FALSE(outerEnabledDuringInner);
    frame.DestroyWindow();
    EXPECT_EQ(CFrameWnd::FindThreadFrame(), nullptr);
}

// Code page 932 lines, among them trail bytes 0x5C ("ソ", "表") and 0x7C ("ポ").
const std::vector<std::string> kLines = {
    "HTTP\x81\x40|\x81\x40"
    "80\x83\x7C\x81\x5B\x83\x67\x81\x40|\x81\x40web01",
    "PING\x81\x40|\x81\x40\x83\x5C\x95\x5C",
    "",
    "abc\\def",
};

TEST(Dialog, TextCrossesTheControlsAsTheSameCodePage932Bytes) {
    std::vector<std::string> listed, edited;
    std::string selectedBefore = "unset", selectedAfter;
    bool checked = false;
    CTestDialog dialog([&](CTestDialog& d) {
        HWND list = d.GetDlgItem(kList);
        for (const std::string& line : kLines) ListControl::AddListItem(list, line);
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) listed.push_back(ListControl::ListItemText(list, i));
        for (const std::string& line : kLines) {
            d.SetItemText(kEdit, line);
            edited.push_back(d.GetItemText(kEdit));
        }
        HWND combo = d.GetDlgItem(kCombo);
        for (const char* kind : {"PING", "HTTPS", "HTTP"}) ListControl::AddComboItem(combo, kind);
        selectedBefore = ListControl::ComboSelectedText(combo);
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        selectedAfter = ListControl::ComboSelectedText(combo);
        d.CheckItem(kCheck, true);
        checked = d.IsItemChecked(kCheck);
    });
    dialog.DoModal();
    // The list box sorts; the empty line comes first.
    ASSERT_EQ(listed.size(), kLines.size());
    EXPECT_EQ(listed[0], "");
    for (const std::string& line : kLines)
        EXPECT_NE(std::find(listed.begin(), listed.end(), line), listed.end());
    EXPECT_EQ(edited, kLines);
    EXPECT_EQ(selectedBefore, "");
    EXPECT_EQ(selectedAfter, "HTTPS");  // sorted: HTTP, HTTPS, PING
    EXPECT_TRUE(checked);
}

// Filling a sorted list box at once gives the order the box gives item by item, keeps a list
// already in that order exactly as it is (the list file is written in it), and leaves the box
// able to place a new item where it would have placed it anyway.
TEST(SortedList, FillsInTheBoxsOwnOrder) {
    std::vector<std::string> items = {
        "",
        "b",
        "B",
        "a",
        "A",
        "\x82\x81" /* ａ */,
        "co-op",
        "coop",
        "-x",
        "x-",
        "10",
        "9",
        "HTTPS\x81\x40|\x81\x40"
        "443\x83\x7C\x81\x5B\x83\x67\x81\x40|\x81\x40z",
        "HTTP\x81\x40|\x81\x40"
        "80\x83\x7C\x81\x5B\x83\x67\x81\x40|\x81\x40z",
        "PING\x81\x40|\x81\x40\x83\x5C\x95\x5C",
        "\x83\x7C",
        "\x82\xA0" /* あ */,
        "b",
        "",
    };
    for (int i = 0; i < 3000; ++i)
        items.push_back((i % 3 ? "HTTP" : "ping") + std::string("\x81\x40|\x81\x40") +
                        std::to_string((i * 7919) % 3001) + (i % 2 ? "Host" : "host"));
    const std::string added =
        "HTTP\x81\x40|\x81\x40"
        "1500host";

    std::vector<std::string> byBox, filled, refilled;
    int boxPlacesAdded = -1, filledPlacesAdded = -1;
    bool filledOk = false, refilledOk = false;
    CTestDialog dialog([&](CTestDialog& d) {
        HWND list = d.GetDlgItem(kList);
        auto read = [list] {
            std::vector<std::string> out;
            const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) out.push_back(ListControl::ListItemText(list, i));
            return out;
        };
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);  // not painting changes no order
        for (const std::string& item : items) ListControl::AddListItem(list, item);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        byBox = read();
        boxPlacesAdded = ListControl::AddListItem(list, added);

        filledOk = ListControl::FillSortedList(list, items);
        filled = read();
        filledPlacesAdded = ListControl::AddListItem(list, added);

        refilledOk = ListControl::FillSortedList(list, byBox);
        refilled = read();
    });
    dialog.DoModal();

    ASSERT_TRUE(filledOk);
    ASSERT_EQ(filled.size(), items.size());
    // Items that differ only in letter case are equal to the box, and their order among
    // themselves is the box's affair; everything else stands exactly where the box puts it.
    auto folded = [](std::vector<std::string> lines) {
        for (std::string& line : lines)
            for (char& c : line)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return lines;
    };
    EXPECT_EQ(folded(filled), folded(byBox));
    std::vector<std::string> sortedItems = items, sortedFilled = filled;
    std::sort(sortedItems.begin(), sortedItems.end());
    std::sort(sortedFilled.begin(), sortedFilled.end());
    EXPECT_EQ(sortedFilled, sortedItems) << "every item once, none changed";
    EXPECT_EQ(filledPlacesAdded, boxPlacesAdded);
    ASSERT_TRUE(refilledOk);
    EXPECT_EQ(refilled, byBox) << "a list in the box's order stays as it is";
}

TEST(BitmapButton, TakesTheSizeOfItsPicture) {
    SIZE size{};
    bool loaded = false, missing = true;
    CTestDialog dialog([&](CTestDialog& d) {
        loaded = d.picture.LoadBitmaps(139, 139);
        d.picture.SizeToContent();
        RECT rc{};
        GetWindowRect(d.GetDlgItem(kPicture), &rc);
        size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
        CBitmapButton other;
        missing = other.LoadBitmaps(9999, 9998);
    });
    dialog.DoModal();
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(missing);
    BITMAP info{};
    HGDIOBJ bitmap = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(139), IMAGE_BITMAP, 0,
                                0, LR_DEFAULTCOLOR);
    ASSERT_NE(bitmap, nullptr);
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    EXPECT_EQ(size.cx, info.bmWidth);
    EXPECT_EQ(size.cy, info.bmHeight);
}

// The layout of a window moved to a monitor of another DPI: what WM_DPICHANGED carries (the
// new DPI, the rectangle the system suggests), and back again. Wine has one DPI for all and
// sends no WM_DPICHANGED, so the message is sent here as Windows would send it.
struct CShown {
    RECT frame{};
    std::vector<RECT> controls;  // client coordinates, in kControls' order
    LONG fontHeight = 0;         // the edit's font
    SIZE picture{};              // the picture static's picture
    int listItemHeight = 0;
};
const int kControls[] = {kEdit, kList, kCombo, kCheck, kPicture, kPictureLabel, IDOK, IDCANCEL};

CShown Shown(CTestDialog& d) {
    CShown shown;
    GetWindowRect(d.GetSafeHwnd(), &shown.frame);
    for (int id : kControls) {
        RECT rect{};
        GetWindowRect(d.GetDlgItem(id), &rect);
        MapWindowPoints(nullptr, d.GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
        shown.controls.push_back(rect);
    }
    LOGFONTW font{};
    HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(SendMessageW(d.GetDlgItem(kEdit), WM_GETFONT, 0, 0));
    if (handle && GetObjectW(handle, sizeof font, &font)) shown.fontHeight = font.lfHeight;
    shown.listItemHeight =
        static_cast<int>(SendMessageW(d.GetDlgItem(kList), LB_GETITEMHEIGHT, 0, 0));
    BITMAP info{};
    HGDIOBJ picture = reinterpret_cast<HGDIOBJ>(
        SendMessageW(d.GetDlgItem(kPictureLabel), STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (picture && GetObjectW(picture, sizeof info, &info))
        shown.picture = SIZE{info.bmWidth, info.bmHeight};
    return shown;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DialogDpi, FollowsWmDpiChangedAndComesBackToThePixel) {
    CShown before, at192, at144, back;
    int startDpi = 0;
    RECT suggested{};
    SIZE pictureButton{}, pictureButtonBack{};
    std::vector<int> changes;
    CTestDialog dialog([&](CTestDialog& d) {
        startDpi = d.Dpi();
        d.picture.LoadBitmaps(139, 139);
        d.picture.SizeToContent();
        before = Shown(d);
        // To a monitor at 200 %: the system suggests a rectangle twice as large.
        suggested = RECT{before.frame.left + 10, before.frame.top + 20,
                         before.frame.left + 10 + 2 * (before.frame.right - before.frame.left),
                         before.frame.top + 20 + 2 * (before.frame.bottom - before.frame.top)};
        SendMessageW(d.GetSafeHwnd(), WM_DPICHANGED, MAKEWPARAM(2 * startDpi, 2 * startDpi),
                     reinterpret_cast<LPARAM>(&suggested));
        at192 = Shown(d);
        RECT rect{};
        GetWindowRect(d.GetDlgItem(kPicture), &rect);
        pictureButton = SIZE{rect.right - rect.left, rect.bottom - rect.top};
        // Through 150 % on the way back, without a suggestion: the size follows the client.
        d.LayOutForDpi(startDpi * 3 / 2, nullptr);
        at144 = Shown(d);
        SendMessageW(d.GetSafeHwnd(), WM_DPICHANGED, MAKEWPARAM(startDpi, startDpi),
                     reinterpret_cast<LPARAM>(&before.frame));
        back = Shown(d);
        GetWindowRect(d.GetDlgItem(kPicture), &rect);
        pictureButtonBack = SIZE{rect.right - rect.left, rect.bottom - rect.top};
        changes = d.dpiChanges;
    });
    dialog.DoModal();
    ASSERT_GT(startDpi, 0);
    EXPECT_EQ(changes, (std::vector<int>{2 * startDpi, startDpi * 3 / 2, startDpi}));

    EXPECT_TRUE(SameRect(at192.frame, suggested)) << "the window is not where the system said";
    for (size_t i = 0; i < before.controls.size(); ++i) {
        SCOPED_TRACE(kControls[i]);
        const RECT& was = before.controls[i];
        const RECT& now = at192.controls[i];
        if (kControls[i] == kPictureLabel) {
            // Where it was, twice as far; as large as its picture, twice as large.
            EXPECT_EQ(now.left, 2 * was.left);
            EXPECT_EQ(now.top, 2 * was.top);
            EXPECT_EQ(now.right - now.left, 2 * (was.right - was.left));
            continue;
        }
        if (kControls[i] == kCombo || kControls[i] == kList) {
            // A drop-down list's height is its font's, and a list box without
            // LBS_NOINTEGRALHEIGHT shows whole items: their place and width are the layout's.
            EXPECT_EQ(now.left, 2 * was.left);
            EXPECT_EQ(now.top, 2 * was.top);
            EXPECT_EQ(now.right, 2 * was.right);
            continue;
        }
        EXPECT_TRUE(SameRect(now, RECT{2 * was.left, 2 * was.top, 2 * was.right, 2 * was.bottom}))
            << now.left << "," << now.top << "," << now.right << "," << now.bottom << " from "
            << was.left << "," << was.top << "," << was.right << "," << was.bottom;
    }
    EXPECT_EQ(at192.fontHeight, 2 * before.fontHeight);
    EXPECT_EQ(at192.picture.cx, 2 * before.picture.cx);
    EXPECT_EQ(at192.picture.cy, 2 * before.picture.cy);
    BITMAP info{};
    HGDIOBJ bitmap = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(139), IMAGE_BITMAP, 0,
                                0, LR_DEFAULTCOLOR);
    ASSERT_NE(bitmap, nullptr);
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    EXPECT_EQ(pictureButton.cx, 2 * info.bmWidth * startDpi / 96);
    EXPECT_EQ(pictureButton.cy, 2 * info.bmHeight * startDpi / 96);

    EXPECT_EQ(at144.fontHeight, dpi::Scale(before.fontHeight, 2, 3));
    EXPECT_EQ(at144.controls[0].right, dpi::Scale(before.controls[0].right, 2, 3));

    // Back at the start: every control, the font and the pictures as they were.
    EXPECT_TRUE(SameRect(back.frame, before.frame));
    for (size_t i = 0; i < before.controls.size(); ++i) {
        const RECT& was = before.controls[i];
        RECT now = back.controls[i];
        if (kControls[i] == kList && std::abs(now.bottom - was.bottom) < back.listItemHeight)
            now.bottom = was.bottom;  // whole items
        EXPECT_TRUE(SameRect(now, was))
            << "control " << kControls[i] << ": " << now.left << "," << now.top << "," << now.right
            << "," << now.bottom << " from " << was.left << "," << was.top << "," << was.right
            << "," << was.bottom;
    }
    EXPECT_EQ(back.fontHeight, before.fontHeight);
    EXPECT_EQ(back.picture.cx, before.picture.cx);
    EXPECT_EQ(pictureButtonBack.cx, info.bmWidth * startDpi / 96);
}

}  // namespace
