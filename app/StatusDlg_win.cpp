/*
 * Fills the status window from the history reader and handles what the user does in it: choosing a
 * target, switching the graph's span, exporting CSV. FillTargets reads the statuses into
 * m_statuses, whose order is the order of the rows, and ShowSelected then finds the target through
 * those rows and loads its results and outages into members. Painting comes later, in WM_DRAWITEM,
 * and works from those members without reading the history. A change of selection, a new span and
 * Refresh all lead to ShowSelected, so title, graph and outage list change together. Moments are
 * kept as UTC seconds and become local time for display.
 */
#include "app/StatusDlg_win.h"

#include "app/StatusRes.h"
#include "framework/Gdi_win.h"
#include "history/ResultsCsv.h"
#include "platform/Cp932Text_win.h"
#include "platform/Utf8Text_win.h"
#include "platform/Handles_win.h"
#include "platform/LocalClock_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <set>

namespace {
constexpr int64_t kOutageSpan = 30 * 86400;
constexpr uint64_t kFileTimePerSecond = 10000000;
constexpr uint64_t kFileTimeOf1970 = 116444736000000000;

// Shifts Unix seconds to a FILETIME, which counts 100-nanosecond units from 1601, and lets Windows
// apply the active time zone. A moment that Windows cannot convert gives the start of 1970; if
// just the zone step fails, the UTC time is returned.
LocalTime LocalTimeAt(int64_t moment) {
    const uint64_t value = static_cast<uint64_t>(moment) * kFileTimePerSecond + kFileTimeOf1970;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(value);
    utc.dwHighDateTime = static_cast<DWORD>(value >> 32);
    SYSTEMTIME universal = {}, local = {};
    if (!FileTimeToSystemTime(&utc, &universal)) return {1970, 1, 1, 0, 0, 0};
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace

// Converts the moment to local time, reads that local time back as if it were UTC, and takes the
// difference. In a zone nine hours ahead, utc 0 becomes 09:00 on 1 January 1970 and the result is
// 32400. A failed conversion gives 0, which leaves times in UTC.
int64_t LocalOffsetSeconds(int64_t utc) {
    const uint64_t value = static_cast<uint64_t>(utc) * kFileTimePerSecond + kFileTimeOf1970;
    FILETIME universalTime{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SYSTEMTIME universal = {}, local = {};
    FILETIME localTime{};
    if (!FileTimeToSystemTime(&universalTime, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) ||
        !SystemTimeToFileTime(&local, &localTime))
        return 0;
    const uint64_t localValue =
        (static_cast<uint64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
    return static_cast<int64_t>(localValue / kFileTimePerSecond) -
           static_cast<int64_t>(value / kFileTimePerSecond);
}

namespace {
// Texts from the reader are UTF-8; the program's own words here are code page 932.
std::wstring Words(const char* cp932) { return WideFromCp932(cp932); }

// The width of `dialogUnits` horizontal dialog units of `dialog`, in pixels.
int DialogWidth(HWND dialog, int dialogUnits) {
    // MapDialogRect scales by the dialog's font, so column widths grow with it. The left edge is
    // 0, which makes the mapped right edge the width.
    RECT rect{0, 0, dialogUnits, 0};
    MapDialogRect(dialog, &rect);
    return rect.right;
}

void AddColumn(HWND list, HWND dialog, int index, const char* title, int dialogUnits,
               int format = LVCFMT_LEFT) {
    std::wstring text = Words(title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = DialogWidth(dialog, dialogUnits);
    // pszText is not const, so the column takes the address of a local, writable copy of the
    // title.
    column.pszText = &text[0];
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&column));
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = column;
    // The structure serves reading and writing alike, hence the non-const pointer; for
    // LVM_SETITEMTEXTW the control just reads the text.
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Returns the index the control gave the row, or -1 if it could not be added; callers set the
// other cells by that index. `data` stays with the row and comes back in the custom-draw
// notification.
int AddRow(HWND list, int row, const std::wstring& first, LPARAM data) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(first.c_str());
    item.lParam = data;
    return static_cast<int>(
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool RowHas(HWND list, int row, UINT state) {
    return (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), state) & state) != 0;
}

// Changes the bits in `mask` and leaves the others: a bit set in `mask` but not in `state` is
// cleared.
void SetRowState(HWND list, int row, UINT state, UINT mask) {
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int RowCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring Utf8Cell(const std::string& text) { return WideFromUtf8(text); }
std::wstring Cp932Cell(const std::string& text) { return WideFromCp932(text); }

// Pens and brushes of the graph, made for one drawing.
CGdiObject Pen(int width, COLORREF colour, int style = PS_SOLID) {
    return CGdiObject(CreatePen(style, width, colour));
}
}  // namespace

CStatusDlg::CStatusDlg(std::shared_ptr<IHistoryReader> history)
    : CDialog(IDD_STATUS), m_history(std::move(history)) {}

int64_t CStatusDlg::Now() const {
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

// True means that the window exists and is shown, not that it reached the front. False comes from
// a failed creation, and then nothing is shown.
bool CStatusDlg::Open(bool activate) {
    if (!IsOpen()) {
        // The list-view class has to be registered before the dialog is created, because a dialog
        // whose template names an unknown class is not created.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        if (!CreateModeless(nullptr)) return false;
    }
    HWND window = GetSafeHwnd();
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : (activate ? SW_SHOW : SW_SHOWNA));
    if (!activate) return true;
    SetForegroundWindow(window);
    // Windows lets only the program the user is at take the front; otherwise the taskbar
    // entry asks for attention until the window is looked at.
    if (GetForegroundWindow() != window) {
        FLASHWINFO flash{sizeof flash, window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        FlashWindowEx(&flash);
    }
    return true;
}

void CStatusDlg::Close() { EndDialog(IDCANCEL); }

void CStatusDlg::Refresh() {
    if (!IsOpen()) return;
    // The rows come first: ShowSelected looks up its target by row in m_statuses, so the other
    // order would pick it from the old list.
    FillTargets();
    ShowSelected();
}

BOOL CStatusDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpColumns();
    CheckItem(IDC_GRAPH_DAY, m_span == GraphSpan::kDay);
    CheckItem(IDC_GRAPH_WEEK, m_span == GraphSpan::kWeek);
    CheckItem(IDC_CSV_ALL, true);
    HWND periods = GetDlgItem(IDC_CSV_PERIOD);
    // The entries go in by table order, so the combo box's index is also the index into
    // kCsvPeriods that OnExport uses.
    for (const CCsvPeriod& period : kCsvPeriods) ListControl::AddComboItem(periods, period.text);
    SendMessageW(periods, CB_SETCURSEL, kDefaultCsvPeriod, 0);
    // m_shownTarget can still hold a target from an earlier opening of the window. Cleared, it
    // differs from the first row's target, so selecting that row counts as a change.
    m_shownTarget.clear();
    FillTargets();
    // The first row (a target down, if any) is shown at once.
    HWND list = GetDlgItem(IDC_STATUS_LIST);
    if (RowCount(list) > 0)
        SetRowState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Also needed when the list is empty: no row is selected then, and this call puts up the
    // prompt to choose a target and empties the graph and the outages.
    ShowSelected();
    return TRUE;
}

// Widths are in dialog units. The column numbers must match those FillTargets and FillOutages pass
// to SetCell.
void CStatusDlg::SetUpColumns() {
    HWND window = GetSafeHwnd();
    HWND list = GetDlgItem(IDC_STATUS_LIST);
    // The first argument is the mask of styles to change and the second their new value, so other
    // extended styles of the list stay as they are.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(list, window, 0, "状態", 34);
    AddColumn(list, window, 1, "対象", 164);
    AddColumn(list, window, 2, "この状態から", 50);
    AddColumn(list, window, 3, "最終確認", 50);
    AddColumn(list, window, 4, "応答時間", 38, LVCFMT_RIGHT);
    AddColumn(list, window, 5, "24時間", 32, LVCFMT_RIGHT);
    AddColumn(list, window, 6, "7日", 32, LVCFMT_RIGHT);
    AddColumn(list, window, 7, "30日", 32, LVCFMT_RIGHT);
    HWND outages = GetDlgItem(IDC_OUTAGE_LIST);
    SendMessageW(outages, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(outages, window, 0, "開始", 48);
    AddColumn(outages, window, 1, "終了", 48);
    AddColumn(outages, window, 2, "長さ", 36);
    AddColumn(outages, window, 3, "原因", 100);
}

// Gives the names in row order. A row number serves as an index into m_statuses, so the loop stops
// at the shorter of the two.
std::vector<std::string> CStatusDlg::SelectedTargets() const {
    std::vector<std::string> targets;
    HWND list = GetDlgItem(IDC_STATUS_LIST);
    for (int row = 0; row < RowCount(list) && row < static_cast<int>(m_statuses.size()); ++row)
        if (RowHas(list, row, LVIS_SELECTED)) targets.push_back(m_statuses[row].target);
    return targets;
}

// The target that the graph and the outages belong to. The focused row counts if it is also
// selected, since Ctrl with the arrow keys moves the focus without selecting. With the focus on
// unselected row 4 and rows 1 and 2 selected, the answer is row 1's target; with nothing selected
// it is empty.
std::string CStatusDlg::FocusedTarget() const {
    HWND list = GetDlgItem(IDC_STATUS_LIST);
    const int focused = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    if (focused >= 0 && focused < static_cast<int>(m_statuses.size()) &&
        RowHas(list, focused, LVIS_SELECTED))
        return m_statuses[focused].target;
    const std::vector<std::string> selected = SelectedTargets();
    return selected.empty() ? std::string() : selected.front();
}

void CStatusDlg::FillTargets() {
    HWND list = GetDlgItem(IDC_STATUS_LIST);
    // Selection and focus are remembered by name, because a target that went down or came back
    // changes its row. They must be read before m_statuses is replaced, as the names are looked up
    // in the old vector.
    const std::vector<std::string> selectedBefore = SelectedTargets();
    const std::set<std::string> selected(selectedBefore.begin(), selectedBefore.end());
    const std::string focused = FocusedTarget();
    const int64_t now = Now();
    m_statuses = m_history ? InListOrder(m_history->Statuses(now)) : std::vector<CTargetStatus>();
    // Restoring the selection below sends LVN_ITEMCHANGED. The flag makes OnNotify ignore it;
    // otherwise ShowSelected would run on a half-filled list.
    m_filling = true;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_statuses.size(); ++i) {
        const CTargetStatus& status = m_statuses[i];
        const int row = AddRow(list, static_cast<int>(i), Cp932Cell(StatusMarkText(status.up)),
                               static_cast<LPARAM>(i));
        if (row < 0) continue;
        SetCell(list, row, 1, Utf8Cell(status.target));
        SetCell(list, row, 2, Cp932Cell(ShortLocalTimeText(LocalTimeAt(status.since))));
        SetCell(list, row, 3, Cp932Cell(ShortLocalTimeText(LocalTimeAt(status.lastCheck))));
        SetCell(list, row, 4, Cp932Cell(ResponseTimeText(status.lastMs)));
        SetCell(list, row, 5, Cp932Cell(UptimeText(status.uptime24h)));
        SetCell(list, row, 6, Cp932Cell(UptimeText(status.uptime7d)));
        SetCell(list, row, 7, Cp932Cell(UptimeText(status.uptime30d)));
        UINT state = 0;
        if (selected.count(status.target)) state |= LVIS_SELECTED;
        // FocusedTarget names a selected target or none, so the focus returns to a selected row
        // even if it was on an unselected one before.
        if (!focused.empty() && status.target == focused) state |= LVIS_FOCUSED;
        if (state) SetRowState(list, row, state, LVIS_SELECTED | LVIS_FOCUSED);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    m_filling = false;
}

// Loads what the graph and the outage list show for the current target. Without a target or a
// history the members stay empty, so nothing of the previous target remains on screen.
void CStatusDlg::ShowSelected() {
    const std::string target = FocusedTarget();
    // Set before FillOutages, which reads it, and compared by OnNotify to tell whether the target
    // has changed.
    m_shownTarget = target;
    m_results.clear();
    m_graphOutages.clear();
    // The end of the range is exclusive, so one second is added to take in a check made in this
    // very second. With now at 1000000 and the day span, the range is 913601 up to but not
    // including 1000001.
    m_graphTo = Now() + 1;
    m_graphFrom = m_graphTo - GraphSpanSeconds(m_span);
    if (!target.empty() && m_history) {
        m_results = m_history->Results(target, m_graphFrom, m_graphTo);
        m_graphOutages = m_history->Outages(target, m_graphFrom, m_graphTo);
    }
    SetWindowTextW(GetDlgItem(IDC_GRAPH_TITLE),
                   target.empty() ? Words("対象を選ぶと、応答時間を表示します。").c_str()
                                  : WideFromUtf8(target).c_str());
    FillOutages();
    // No background erase is asked for: the drawing covers the whole control, and erasing first
    // would flicker.
    InvalidateRect(GetDlgItem(IDC_STATUS_GRAPH), nullptr, FALSE);
}

// Lists the outages of the last 30 days, whichever span the graph has. An outage without an end is
// still going on: its end cell says so and its length runs to now. One that began 3600 seconds ago
// shows as 1時間.
void CStatusDlg::FillOutages() {
    HWND list = GetDlgItem(IDC_OUTAGE_LIST);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    if (!m_shownTarget.empty() && m_history) {
        const int64_t now = Now();
        std::vector<COutage> outages =
            m_history->Outages(m_shownTarget, now - kOutageSpan, now + 1);
        // Newest first: the one that matters now is on top.
        std::reverse(outages.begin(), outages.end());
        int row = 0;
        for (const COutage& outage : outages) {
            const int at =
                AddRow(list, row, Cp932Cell(ShortLocalTimeText(LocalTimeAt(outage.from))), row);
            // `row` does not advance for a row that could not be added, so the next outage takes
            // its place without a gap.
            if (at < 0) continue;
            SetCell(list, at, 1,
                    outage.to ? Cp932Cell(ShortLocalTimeText(LocalTimeAt(*outage.to)))
                              : Words("停止中"));
            SetCell(list, at, 2, Cp932Cell(DurationText(outage.to.value_or(now) - outage.from)));
            SetCell(list, at, 3, Utf8Cell(outage.cause));
            ++row;
        }
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void CStatusDlg::OnGraphSpan(GraphSpan span) {
    // A click on the span already chosen would otherwise read the history again for the same
    // picture.
    if (span == m_span) return;
    m_span = span;
    ShowSelected();
}

bool CStatusDlg::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_GRAPH_DAY:
            OnGraphSpan(GraphSpan::kDay);
            return true;
        case IDC_GRAPH_WEEK:
            OnGraphSpan(GraphSpan::kWeek);
            return true;
        case IDC_CSV_EXPORT:
            OnExport();
            return true;
        default:
            break;
        }
    }
    return CDialog::OnCommand(id, code, control);
}

// True means the message is handled and `result` is its answer; false leaves it to the dialog's
// default handling. The owner-drawn graph gets its paint requests here as WM_DRAWITEM.
bool CStatusDlg::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result);
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || item->CtlID != IDC_STATUS_GRAPH) return false;
        OnDrawGraph(*item);
        result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

bool CStatusDlg::OnNotify(const NMHDR& header, LRESULT& result) {
    if (header.code == LVN_KEYDOWN &&
        (header.idFrom == IDC_STATUS_LIST || header.idFrom == IDC_OUTAGE_LIST)) {
        // The thread's loop belongs to the main dialog, which keeps the dialog keys for
        // itself; in the lists, where the focus mostly is, Esc and Tab do what they do in a
        // dialog.
        const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
        if (key == VK_ESCAPE) {
            // Not from inside the list's own key handling: the window goes once it is back.
            PostMessageW(GetSafeHwnd(), WM_CLOSE, 0, 0);
        } else if (key == VK_TAB) {
            // GetKeyState sets the top bit while a key is down, which makes the returned SHORT
            // negative.
            const bool back = GetKeyState(VK_SHIFT) < 0;
            SetFocus(GetNextDlgTabItem(GetSafeHwnd(), header.hwndFrom, back ? TRUE : FALSE));
        }
        // Other keys end here too. The list view ignores the answer to LVN_KEYDOWN, so the arrow
        // keys still move through the rows.
        result = 0;
        return true;
    }
    if (header.idFrom != IDC_STATUS_LIST) return false;
    if (header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if (m_filling || (change.uChanged & LVIF_STATE) == 0) return false;
        // XOR leaves the bits that differ between the old and the new state. From selected and
        // focused to focused alone, the selected bit remains and the change counts; a change in
        // other state bits is passed over.
        if (((change.uOldState ^ change.uNewState) & (LVIS_SELECTED | LVIS_FOCUSED)) == 0)
            return false;
        // One click can send several notifications, for the row that loses the selection and the
        // one that gains it. The history is read when the resulting target differs from the one
        // shown.
        if (FocusedTarget() != m_shownTarget) ShowSelected();
        result = 0;
        return true;
    }
    if (header.code == NM_CUSTOMDRAW) {
        // Targets down in red.
        auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        // Asking for item notifications here is what makes the control send CDDS_ITEMPREPAINT;
        // without it no row would be coloured.
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            result = CDRF_NOTIFYITEMDRAW;
            return true;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            // The row's data is the index FillTargets gave it in m_statuses. The comparison below
            // keeps a value beyond the current vector from being used.
            const size_t row = static_cast<size_t>(draw.nmcd.lItemlParam);
            if (row < m_statuses.size() && !m_statuses[row].up) draw.clrText = RGB(192, 0, 0);
            result = CDRF_DODEFAULT;
            return true;
        }
    }
    return false;
}

void CStatusDlg::OnDrawGraph(const DRAWITEMSTRUCT& item) {
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    if (width <= 0 || height <= 0) return;
    // Drawn off the screen first, so that a pass's refresh does not flicker.
    CMemoryDC memory(item.hDC);
    // Made compatible with the control's device context, not the memory one: a new memory context
    // holds a one-pixel monochrome bitmap, and a bitmap matching that would have no colours.
    CGdiObject bitmap(CreateCompatibleBitmap(item.hDC, width, height));
    if (!memory || !bitmap) return;
    // Declared after the bitmap so that it is destroyed before it: GDI does not delete a bitmap
    // that is still selected into a device context.
    CSelectObject selected(memory.Get(), bitmap.Get());
    const RECT area{0, 0, width, height};
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetSafeHwnd(), WM_GETFONT, 0, 0));
    DrawGraph(memory.Get(), area, font, m_results, m_graphOutages, m_graphFrom, m_graphTo, m_span);
    BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, memory.Get(), 0, 0, SRCCOPY);
}

// Works from its arguments alone, with no window needed. The order of drawing matters, as each
// layer covers the one before: background, down periods, grid, frame, then the response times.
void CStatusDlg::DrawGraph(HDC dc, const RECT& area, HFONT font,
                           const std::vector<CHistoryResult>& results,
                           const std::vector<COutage>& outages, int64_t from, int64_t to,
                           GraphSpan span) {
    CGdiObject white(CreateSolidBrush(RGB(255, 255, 255)));
    FillRect(dc, &area, static_cast<HBRUSH>(white.Get()));
    CSelectObject selectedFont(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int line = std::max<int>(metrics.tmHeight, 8);
    SIZE label{};
    const std::wstring widest = L"50000 ms";
    // The left margin is measured from this text in the current font, so scale labels up to that
    // width fit beside the plot. With a label 60 wide and a line height of 16, an area of 600 by
    // 200 leaves a plot from (68, 8) to (592, 179).
    GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &label);
    RECT plot{area.left + label.cx + line / 2, area.top + line / 2, area.right - line / 2,
              area.bottom - line - line / 3};
    const int width = plot.right - plot.left, height = plot.bottom - plot.top;
    if (width < 10 || height < 10) return;
    // The layout counts columns and rows from the plot's own corner, so plot.left and plot.top are
    // added to each coordinate below.
    const CGraphLayout layout = LayOutResponseGraph(results, outages, from, to, width, height, span,
                                                    ReadLocalClock().utcOffsetMinutes * 60);
    SetBkMode(dc, TRANSPARENT);

    // Down periods first, under everything else.
    CGdiObject shade(CreateSolidBrush(RGB(255, 214, 214)));
    for (const auto& span : layout.shaded) {
        // FillRect leaves out the right and bottom edges, so a pair such as 10 and 11 colours one
        // column.
        RECT band{plot.left + span.first, plot.top, plot.left + span.second, plot.bottom};
        FillRect(dc, &band, static_cast<HBRUSH>(shade.Get()));
    }

    // Grid: the scale's top, its half and zero, and the time marks.
    const int thin = std::max(1, line / 14);
    CGdiObject grid = Pen(thin, RGB(214, 214, 214));
    CGdiObject frame = Pen(thin, RGB(128, 128, 128));
    SetTextColor(dc, RGB(64, 64, 64));
    {
        CSelectObject pen(dc, grid.Get());
        for (int step = 0; step <= 2; ++step) {
            // height - 1 is the last row inside the plot. At a height of 171 the lines lie at 0,
            // 85 and 170, and a scale of 200 labels them 200 ms, 100 ms and 0.
            const int y = plot.top + (height - 1) * step / 2;
            MoveToEx(dc, plot.left, y, nullptr);
            LineTo(dc, plot.right, y);
            const std::wstring text =
                std::to_wstring(layout.scaleMs * (2 - step) / 2) + (step == 2 ? L"" : L" ms");
            RECT where{area.left, y - line / 2, plot.left - line / 4, y + line / 2};
            DrawTextW(dc, text.c_str(), -1, &where, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
        }
        for (const auto& tick : layout.ticks) {
            const int x = plot.left + tick.first;
            MoveToEx(dc, x, plot.top, nullptr);
            LineTo(dc, x, plot.bottom);
            const std::wstring text = WideFromCp932(tick.second);
            RECT where{x - label.cx, plot.bottom + line / 6, x + label.cx, area.bottom};
            DrawTextW(dc, text.c_str(), -1, &where, DT_CENTER | DT_SINGLELINE | DT_TOP);
        }
    }
    {
        CSelectObject pen(dc, frame.Get());
        // Rectangle also fills its inside with the selected brush. With an ordinary brush it would
        // paint over the shading and the grid.
        CSelectObject hollow(dc, GetStockObject(HOLLOW_BRUSH));
        Rectangle(dc, plot.left, plot.top, plot.right, plot.bottom);
    }

    // The answers' times.
    CGdiObject ink = Pen(std::max(1, line / 8), RGB(0, 90, 200));
    {
        CSelectObject pen(dc, ink.Get());
        std::vector<POINT> points;
        // Each run is its own polyline, so no line is drawn across a time when the target was
        // down.
        for (const std::vector<CGraphPoint>& run : layout.lines) {
            points.clear();
            for (const CGraphPoint& point : run)
                points.push_back({plot.left + point.x, plot.top + point.y});
            // Polyline needs at least two points. A lone answer gets a second one a pixel to the
            // right, so that it shows as a dot.
            if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
            Polyline(dc, points.data(), static_cast<int>(points.size()));
        }
    }
    if (results.empty()) {
        const std::wstring none = WideFromCp932("この期間の記録はありません。");
        DrawTextW(dc, none.c_str(), -1, &plot, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

// Returns an empty string when the user cancels or the box fails, so callers need one check for
// both.
std::wstring AskCsvPath(HWND owner) {
    wchar_t path[MAX_PATH] = {};
    const std::wstring proposed = WideFromCp932("状況.csv");
    lstrcpynW(path, proposed.c_str(), MAX_PATH);
    // The filter is a pair of strings, label and pattern, each ended by a null, with one more null
    // closing the list. The nulls are added as counted strings because a plain literal would end
    // at the first.
    const std::wstring filter = WideFromCp932("CSV（カンマ区切り）") + std::wstring(L" (*.csv)") +
                                std::wstring(1, L'\0') + L"*.csv" + std::wstring(2, L'\0');
    OPENFILENAMEW box{};
    box.lStructSize = sizeof box;
    box.hwndOwner = owner;
    box.lpstrFilter = filter.c_str();
    box.lpstrFile = path;
    box.nMaxFile = MAX_PATH;
    box.lpstrDefExt = L"csv";
    // The box itself asks before an existing file is chosen, which matters because OnExport
    // empties the file on opening it. OFN_NOCHANGEDIR keeps the program's current directory from
    // following the user's browsing.
    box.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&box)) return std::wstring();
    return path;
}

void CStatusDlg::OnExport() {
    const int chosen =
        static_cast<int>(SendMessageW(GetDlgItem(IDC_CSV_PERIOD), CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is chosen; the default period is used then.
    const CCsvPeriod& period = kCsvPeriods[chosen >= 0 && chosen < 5 ? chosen : kDefaultCsvPeriod];
    std::vector<std::string> targets;
    if (IsItemChecked(IDC_CSV_SELECTED)) {
        targets = SelectedTargets();
        // For all targets the list is passed on empty. An empty selection would look just the same
        // to WriteResultsCsv, so it is stopped here.
        if (targets.empty()) {
            SetItemText(IDC_STATUS_LINE, "書き出す対象を一覧で選んでください。");
            return;
        }
    }
    const std::wstring path = AskCsvPath(GetSafeHwnd());
    if (path.empty()) return;
    // Read after the save box closes, so the period ends at the export and not at the moment the
    // button was pressed.
    const int64_t now = Now();
    const int64_t from = period.seconds == 0 ? 0 : now - period.seconds;
    CCsvExport done;
    {
        // The inner block closes the file before the failure branch below deletes it. It is opened
        // without sharing, so a delete while the handle is open would fail.
        CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file && m_history) {
            HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
            // The zone is asked once per quarter hour of results, not for every row.
            CLocalTimeCache localTime(LocalOffsetSeconds);
            // The cache is passed by reference so that the quarter hour it remembers stays in this
            // one object instead of in copies of it.
            done = WriteResultsCsv(*m_history, targets, from, now + 1, std::ref(localTime),
                                   [&file](const char* bytes, size_t size) {
                                       // A write that stores fewer bytes than asked counts as a
                                       // failure as well.
                                       DWORD written = 0;
                                       return WriteFile(file.Get(), bytes, static_cast<DWORD>(size),
                                                        &written, nullptr) &&
                                              written == size;
                                   });
            SetCursor(previous);
        }
    }
    if (!done.written) {
        // Half a file would pass for the whole period.
        DeleteFileW(path.c_str());
        SetItemText(IDC_STATUS_LINE, "CSVを書き出せませんでした。");
        MessageBoxW(
            GetSafeHwnd(),
            WideFromCp932("CSVを書き出せませんでした（場所に書き込めないか、空きが足りません）。")
                .c_str(),
            L"Tovrel", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetItemText(IDC_STATUS_LINE, std::to_string(done.rows) + "件を書き出しました。");
}
