#pragma once
// One Tovrel.exe per user and session. The first start owns a named mutex in the session's
// own namespace (Local\), named after the user's SID, so another session, or another user in
// this one (runas), runs a copy of its own. A later start of the same user in the same
// session finds the running copy's window through a small shared block, asks it to come to
// view with a registered window message, and ends.
//
// Any program of the user can make objects under these names before Tovrel does. So a later
// start hands over only to a window of a process whose image is a Tovrel.exe and which
// answers that message as Tovrel does; a name held by anything else (a mutex with no such
// window behind it, an object of another type, one it may not open) stops the start instead
// of letting it end unseen or run beside another copy.
#include "platform/Handles_win.h"

#include <windows.h>

#include <memory>

class CSingleInstance {
public:
    // What a later start does.
    enum class Turn {
        kRun,         // the first copy, or the running one ended meanwhile: this start runs
        kHandedOver,  // the running copy was asked to come to view: this start ends
        kNamesTaken,  // no running Tovrel behind the names: this start can neither run nor hand over
    };

    // Claims the right to run; it stays with this object until it is destroyed.
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The first copy: the window that later starts bring to view (null: none any more).
    void Publish(HWND window);

    // Whether this start runs, handed over, or finds the names taken. A later start waits at
    // most 30 s for the running copy's window or its end; every wait is bounded and none polls.
    Turn HandOver();

    // What the published window receives from a later start, and what it answers: any other
    // answer (a window procedure of another program gives 0) is no running Tovrel.
    static UINT BringForwardMessage();
    static constexpr LRESULT kRunningAnswer = 0x54767231;  // "Tvr1"
    // The copy is ending and has no window to show any more: the start waits for its end.
    static constexpr LRESULT kEndingAnswer = 0x54767230;

private:
    class CResponder;

    // After the mutex came to this object: nothing published yet.
    void BecomeOwner();
    LONG* SharedWindow() const { return static_cast<LONG*>(m_view.Get()); }

    CHandle m_mutex;
    CHandle m_mapping;
    CViewOfFile m_view;   // the shared block: the published window's handle
    CHandle m_published;  // manual-reset event, set while a window is published
    bool m_first = true;
    bool m_owner = false;  // this object holds the mutex
    bool m_taken = false;  // a name is another program's: no copy of ours can be found behind it
    // The first copy's window that answers later starts, on a thread of its own.
    std::shared_ptr<CResponder> m_responder;
};
