#include "notify/BoxChannel_win.h"

#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"

#include <process.h>

#include <algorithm>
#include <utility>

namespace {

// A box's thread runs the box's own loop and window procedure and nothing else: 256 KiB is
// room enough for a long Japanese text. With the program's default reservation (2 MiB) each
// open box would hold that much of a 32-bit process's address space, and 150 targets down are
// 150 open boxes.
constexpr unsigned kBoxStackBytes = 256 * 1024;

// What the box's OK button sends: a box with only OK does not close on WM_CLOSE everywhere.
BOOL CALLBACK PostOkToWindow(HWND window, LPARAM) {
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

std::shared_ptr<CBoxChannel> CBoxChannel::Create(std::string title, UINT extraStyle,
                                                 std::function<bool()> stopping) {
    return std::shared_ptr<CBoxChannel>(
        new CBoxChannel(std::move(title), extraStyle, std::move(stopping)));
}

CBoxChannel::CBoxChannel(std::string title, UINT extraStyle, std::function<bool()> stopping)
    : m_title(std::move(title)), m_extraStyle(extraStyle), m_stopping(std::move(stopping)) {}

void CBoxChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>&) {
    const std::string text =
        m_readable && m_readable() ? ReadableBoxText(notice) : NoticeBoxText(notice);
    if (text.empty()) return;
    if (notice.occasion == NoticeOccasion::kUnattendedPass)
        ShowWithoutWaiting(NoticeBoxKey(notice), text);
    else
        Show(text);
}

void CBoxChannel::Show(const std::string& text) {
    if (Stopping()) return;
    const HWND owner = m_owner.load();
    if (m_show) {
        m_show(owner, text);
        return;
    }
    // The caller may not have looked at its message queue for many seconds (probes, mail);
    // looking now keeps the system from taking the new box for a window that hangs.
    MSG pending;
    ::PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
    ::MessageBoxW(owner, WideFromCp932(text).c_str(), WideFromCp932(m_title).c_str(),
                  MB_OK | MB_ICONEXCLAMATION | m_extraStyle);
}

void CBoxChannel::ShowWithoutWaiting(const std::string& key, const std::string& text) {
    if (Stopping()) return;
    auto box = std::make_shared<CBox>();
    box->key = key;
    box->text = text;
    {
        std::lock_guard<std::mutex> lock(m_boxesLock);
        // Boxes closed since are let go.
        m_boxes.erase(
            std::remove_if(m_boxes.begin(), m_boxes.end(),
                           [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
            m_boxes.end());
        for (const std::shared_ptr<CBox>& open : m_boxes)
            if (open->key == key) return;  // one box per key at a time
        m_boxes.push_back(box);
    }
    auto* param =
        new std::pair<std::shared_ptr<CBoxChannel>, std::shared_ptr<CBox>>(shared_from_this(), box);
    unsigned threadId = 0;
    box->thread.Attach(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, kBoxStackBytes, BoxThreadProc, param,
                                                  STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId)));
    if (!box->thread) {
        delete param;
        box->closed.store(true);
        // No thread for it: shown here rather than not at all.
        Show(text);
        return;
    }
    box->threadId = threadId;
}

unsigned __stdcall CBoxChannel::BoxThreadProc(void* param) {
    std::unique_ptr<std::pair<std::shared_ptr<CBoxChannel>, std::shared_ptr<CBox>>> handed(
        static_cast<std::pair<std::shared_ptr<CBoxChannel>, std::shared_ptr<CBox>>*>(param));
    try {
        handed->first->Show(handed->second->text);
    } catch (...) {
        // Nothing may leave a thread's entry.
    }
    handed->second->closed.store(true);
    return 0;
}

size_t CBoxChannel::OpenCount() {
    std::lock_guard<std::mutex> lock(m_boxesLock);
    return static_cast<size_t>(
        std::count_if(m_boxes.begin(), m_boxes.end(),
                      [](const std::shared_ptr<CBox>& b) { return !b->closed.load(); }));
}

void CBoxChannel::CloseAll(DWORD bound) {
    std::vector<std::shared_ptr<CBox>> boxes;
    {
        std::lock_guard<std::mutex> lock(m_boxesLock);
        boxes = m_boxes;
    }
    const DWORD start = ::GetTickCount();
    // Every box is asked at once, and again until it is gone or the bound is over (a box may
    // still be on its way up).
    for (;;) {
        std::vector<HANDLE> open;
        for (const std::shared_ptr<CBox>& box : boxes) {
            if (!box->thread || ::WaitForSingleObject(box->thread.Get(), 0) != WAIT_TIMEOUT)
                continue;
            ::EnumThreadWindows(box->threadId, PostOkToWindow, 0);
            open.push_back(box->thread.Get());
        }
        if (open.empty() || ::GetTickCount() - start >= bound) break;
        // A closing box enables its owner, the dialog of this thread, by a sent message: those
        // are let in meanwhile, nothing else.
        ::MsgWaitForMultipleObjects(static_cast<DWORD>(std::min<size_t>(open.size(), 63)),
                                    open.data(), FALSE, 50, QS_SENDMESSAGE);
        MSG sent;
        ::PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    std::lock_guard<std::mutex> lock(m_boxesLock);
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
                  m_boxes.end());
}
