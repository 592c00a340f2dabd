#pragma once
// The status window 「状況」 (template 180): every target with its state, since when, its last
// check and response time and its uptime over 24 hours, 7 days and 30 days; the selected
// target's response-time graph (24 hours or 7 days, down periods shaded) and its outages; and
// the CSV of a period for all or the selected targets. Modeless, a window of its own with a
// taskbar button: the main dialog opens it (its button 「状況…」, the tray's 状況) and tells it
// of every pass whose results were kept, and, with StatusAlerts, brings it up when targets go
// down. Everything it shows comes from the history reader.
#include "app/StatusView.h"
#include "framework/Dialog_win.h"
#include "history/HistoryReader.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CStatusDlg : public CDialog {
public:
    using ClockFunction = std::function<int64_t()>;  // Unix seconds, UTC

    explicit CStatusDlg(std::shared_ptr<IHistoryReader> history);

    // Makes the window if it is not there yet and shows it, restored and, where Windows lets
    // it, in front; otherwise its taskbar entry flashes until it is looked at. `activate`
    // false: shown without taking the focus from whatever has it.
    bool Open(bool activate = true);
    bool IsOpen() const { return GetSafeHwnd() != nullptr; }
    // Reads the history again (a pass's results were kept), keeping the selection.
    void Refresh();
    // Closes the window (the program ends).
    void Close();

    // Draws the graph of `results` and `outages` over [from, to) into `dc` within `area`, as
    // the window does (the benchmark draws into an off-screen device context with it).
    static void DrawGraph(HDC dc, const RECT& area, HFONT font,
                          const std::vector<CHistoryResult>& results,
                          const std::vector<COutage>& outages, int64_t from, int64_t to,
                          GraphSpan span);

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    void OnCancel() override { Close(); }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // The tests' and benchmarks' clock in place of the system's (tests/support/StatusDlgSeam_win.h),
    // before Open().
    friend class CStatusDlgSeam;
    void SetClockFunction(ClockFunction clock) { m_clock = std::move(clock); }

    void SetUpColumns();
    void FillTargets();
    void ShowSelected();
    void FillOutages();
    std::vector<std::string> SelectedTargets() const;
    std::string FocusedTarget() const;
    void OnGraphSpan(GraphSpan span);
    void OnExport();
    bool OnNotify(const NMHDR& header, LRESULT& result);
    void OnDrawGraph(const DRAWITEMSTRUCT& item);
    int64_t Now() const;

    const std::shared_ptr<IHistoryReader> m_history;
    ClockFunction m_clock;
    std::vector<CTargetStatus> m_statuses;  // as the list shows them, by row
    std::string m_shownTarget;              // whose graph and outages are shown (UTF-8)
    std::vector<CHistoryResult> m_results;  // the graph's span of it
    std::vector<COutage> m_graphOutages;    // the outages within the graph's span
    int64_t m_graphFrom = 0, m_graphTo = 0;
    GraphSpan m_span = GraphSpan::kDay;
    bool m_filling = false;  // the list is being refilled: its selection changes are ours
};

// How far the system's local time is ahead of UTC at the moment `utc`, in seconds.
int64_t LocalOffsetSeconds(int64_t utc);

// The file the CSV goes to: the system's save box, "状況.csv" proposed, CSV files listed.
std::wstring AskCsvPath(HWND owner);
