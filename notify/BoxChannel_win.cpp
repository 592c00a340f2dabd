#include "notify/BoxChannel_win.h"

#include "notify/NoticeTexts.h"
#include "platform/Cp932Text_win.h"

#include <algorithm>
#include <utility>

std::shared_ptr<CBoxChannel> CBoxChannel::Create(std::string title, UINT extraStyle,
                                                 std::function<bool()> stopping) {
    return std::shared_ptr<CBoxChannel>(
        new CBoxChannel(std::move(title), extraStyle, std::move(stopping)));
}

CBoxChannel::CBoxChannel(std::string title, UINT extraStyle, std::function<bool()> stopping)
    : m_title(std::move(title)),
      m_extraStyle(extraStyle),
      m_stopping(std::move(stopping)),
      m_released(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void CBoxChannel::Tell(const CNotice& notice, std::vector<CDeliveryFailure>&) {
    const std::string text =
        m_readable && m_readable() ? ReadableBoxText(notice) : NoticeBoxText(notice);
    if (text.empty()) return;
    if (notice.occasion == NoticeOccasion::kUnattendedPass)
        ShowWithoutWaiting(NoticeBoxKey(notice), text);
    else if (notice.occasion == NoticeOccasion::kPass)
        ShowUntilReleased(NoticeBoxKey(notice), text);
    else
        Show(text);
}

void CBoxChannel::ReleaseWaiting(bool release) {
    if (!m_released) return;
    if (release)
        ::SetEvent(m_released.Get());
    else
        ::ResetEvent(m_released.Get());
}

void CBoxChannel::ShowUntilReleased(const std::string& key, const std::string& text) {
    if (Stopping()) return;
    const std::shared_ptr<IBoxesThatDoNotWait> windows = m_withoutWaiting;
    // Tests' own boxes, and a program without boxes that do not wait (Kestping.exe), wait as
    // boxes always have.
    if (m_show || !windows || !m_released) {
        Show(text);
        return;
    }
    if (windows->Show(key, text, m_owner.load()) == IBoxesThatDoNotWait::Shown::kCannot) {
        Show(text);
        return;
    }
    // Whichever comes first: the box closed (looked at 10 times a second), or the release.
    while (windows->IsOpen(key) && !Stopping())
        if (::WaitForSingleObject(m_released.Get(), 100) == WAIT_OBJECT_0) return;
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
    if (m_show) {
        // A test's own way of showing: it returns at once, as a box that does not wait does.
        m_show(m_owner.load(), text);
        return;
    }
    const std::shared_ptr<IBoxesThatDoNotWait> windows = m_withoutWaiting;
    if (windows) {
        switch (windows->Show(key, text, m_owner.load())) {
        case IBoxesThatDoNotWait::Shown::kShown:
        case IBoxesThatDoNotWait::Shown::kKeyOpen:
            return;
        case IBoxesThatDoNotWait::Shown::kCannot:
            break;
        }
    }
    // Nowhere else to show it: shown here rather than not at all.
    Show(text);
}

size_t CBoxChannel::OpenCount() {
    const std::shared_ptr<IBoxesThatDoNotWait> windows = m_withoutWaiting;
    return windows ? windows->OpenCount() : 0;
}

void CBoxChannel::CloseAll(DWORD bound) {
    const std::shared_ptr<IBoxesThatDoNotWait> windows = m_withoutWaiting;
    if (windows) windows->CloseAll(bound);
}
