#pragma once
// Message boxes, the one implementation for Tovrel.exe and Kestping.exe: OK button, exclamation
// icon, the program's name as title. A box that waits holds its caller until it is closed (the
// default mode's boxes, the manual check's): the system's message box. The boxes that do not
// wait (the unattended mode's) go to what the program gives the channel for them
// (BoxWindows_win.h in Tovrel.exe; Kestping.exe shows none, and links none of it): one box a
// key (a target's failure, its return, its certificate) at a time.
#include "notify/Notice.h"
#include "platform/Handles_win.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Where the boxes that do not wait are shown.
class IBoxesThatDoNotWait {
public:
    virtual ~IBoxesThatDoNotWait() = default;
    enum class Shown {
        kShown,
        kKeyOpen,  // the box of the key is open still (or nothing is shown any more): none
        kCannot,   // no way to show it without waiting
    };
    virtual Shown Show(const std::string& key, const std::string& text, HWND owner) = 0;
    // Boxes open now, and whether the box of `key` is.
    virtual size_t OpenCount() = 0;
    virtual bool IsOpen(const std::string& key) = 0;
    // Asks every open box to close and waits for them, at most `bound` ms, on the thread that
    // owns the boxes' owner window (its sent messages are let in meanwhile).
    virtual void CloseAll(DWORD bound) = 0;
};

class CBoxChannel final : public INoticeChannel {
public:
    // What shows one box and returns once it is closed: the system's message box, or the
    // tests' own in its place (tests/support/ChannelSeams_win.h).
    using ShowFunction = std::function<void(HWND owner, const std::string& text)>;

    // `title` titles the boxes; `extraStyle` is added to MB_OK | MB_ICONEXCLAMATION (Kestping's
    // boxes, which have no owner, come to the front). `stopping` (may be empty): once true, no
    // box is shown any more.
    static std::shared_ptr<CBoxChannel> Create(std::string title, UINT extraStyle = 0,
                                               std::function<bool()> stopping = nullptr);
    CBoxChannel(const CBoxChannel&) = delete;
    CBoxChannel& operator=(const CBoxChannel&) = delete;

    // The window the boxes are modal to; null: none (from shutdown on, the dialog may go).
    void SetOwner(HWND owner) { m_owner.store(owner); }
    // Where the boxes that do not wait go; none: they wait.
    void SetBoxesThatDoNotWait(std::shared_ptr<IBoxesThatDoNotWait> boxes) {
        m_withoutWaiting = std::move(boxes);
    }
    // Whether the option "ReadableMail" is on (the cause on a line of its own), asked at each
    // notice; before anything is told.
    void SetReadableFunction(std::function<bool()> readable) { m_readable = std::move(readable); }

    void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) override;

    // A box that waits, and one that does not (one per key at a time). Thread-safe.
    void Show(const std::string& text);
    void ShowWithoutWaiting(const std::string& key, const std::string& text);
    // The periodic pass's box of the default mode: it holds its caller until it is closed, or
    // until the waiting boxes are released; then the caller goes on and the box stays open as
    // one that does not wait. Without boxes that do not wait, the system's box, which waits.
    void ShowUntilReleased(const std::string& key, const std::string& text);
    // True: the boxes waited on now let their callers go, and later ones do not wait (the
    // unattended mode went on while one was open); false: they wait again.
    void ReleaseWaiting(bool release);
    // Boxes that do not wait and are open now.
    size_t OpenCount();
    // Asks every open box that does not wait to close and waits for them, at most `bound` ms.
    void CloseAll(DWORD bound);

private:
    friend class CBoxChannelSeam;  // the tests' replacement for the system's box
    CBoxChannel(std::string title, UINT extraStyle, std::function<bool()> stopping);
    void SetShowFunction(ShowFunction show) { m_show = std::move(show); }
    bool Stopping() const { return m_stopping && m_stopping(); }

    const std::string m_title;
    const UINT m_extraStyle;
    const std::function<bool()> m_stopping;
    std::atomic<HWND> m_owner{nullptr};
    ShowFunction m_show;
    std::shared_ptr<IBoxesThatDoNotWait> m_withoutWaiting;  // set before anything is told
    std::function<bool()> m_readable;
    CHandle m_released;  // manual-reset event: set while waiting boxes let their callers go
};
