#pragma once
// The boxes that do not wait, as Tovrel.exe shows them: windows of a message box's look (class
// #32770, the text in control 0xFFFF, the exclamation icon, OK, the program's name as title)
// that all live on one thread, started for the first box and ended when the last one is
// closed: 150 targets down are 150 windows, not 150 threads, and once they are read nothing of
// them stays. While the box of a key is open, another one for that key is not shown; while any
// is open, the owner window is disabled, as under a message box.
#include "notify/BoxChannel_win.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBoxWindows final : public IBoxesThatDoNotWait,
                          public std::enable_shared_from_this<CBoxWindows> {
public:
    // `title`, `extraStyle` (MB_TOPMOST, MB_SETFOREGROUND) and `stopping` as the channel's.
    static std::shared_ptr<CBoxWindows> Create(std::string title, UINT extraStyle = 0,
                                               std::function<bool()> stopping = nullptr);
    CBoxWindows(const CBoxWindows&) = delete;
    CBoxWindows& operator=(const CBoxWindows&) = delete;

    Shown Show(const std::string& key, const std::string& text, HWND owner) override;
    size_t OpenCount() override;
    bool IsOpen(const std::string& key) override;
    void CloseAll(DWORD bound) override;

private:
    struct CBox {
        std::string key;
        std::string text;
        std::atomic<HWND> window{nullptr};
        HWND owner = nullptr;  // disabled while the box is open
        std::atomic<bool> closed{false};
    };
    CBoxWindows(std::string title, UINT extraStyle, std::function<bool()> stopping);
    static unsigned __stdcall BoxThreadProc(void* param);
    static INT_PTR CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The boxes' thread: makes the windows of the boxes handed to it, runs their messages, and
    // ends once none is open and none waiting.
    void RunBoxes();
    void OpenBox(const std::shared_ptr<CBox>& box);
    void BoxClosed(CBox& box);
    bool Stopping() const { return m_stopping && m_stopping(); }

    const std::string m_title;
    const UINT m_extraStyle;
    const std::function<bool()> m_stopping;
    std::mutex m_boxesLock;                        // guards what follows
    std::vector<std::shared_ptr<CBox>> m_boxes;    // shown or on their way
    std::vector<std::shared_ptr<CBox>> m_waiting;  // for the boxes' thread to show
    bool m_boxThreadRuns = false;
    CHandle m_boxThread;
    CHandle m_boxWork;  // auto reset: boxes are waiting for the boxes' thread
    // The boxes' thread only: open boxes that keep their owner disabled, and that owner.
    int m_ownerDisabled = 0;
    HWND m_disabledOwner = nullptr;
};
