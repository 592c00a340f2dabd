#pragma once
// One Tovrel.exe per user and session. The first start owns a named mutex in the session's
// own namespace (Local\), named after the user's SID, so another session, or another user in
// this one (runas), runs a copy of its own. A later start of the same user in the same
// session finds the running copy's main window through a small shared block, asks it to
// come to view with a registered window message, and ends.
#include "platform/Handles_win.h"

#include <windows.h>

class CSingleInstance {
public:
    // Claims the right to run; it stays with this object until it is destroyed.
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this start may run: no other copy runs for this user in this session (or
    // the names could not be made, when running beats refusing).
    bool IsFirst() const { return m_first; }

    // The first copy: the window that later starts bring to view (null: none any more).
    void Publish(HWND window);

    // A later start: brings the running copy's window to view and gives true; false when
    // the running copy ended meanwhile and this start took over (IsFirst() is then true).
    // Every wait is bounded and none polls.
    bool HandOver();

    // What the published window receives from a later start.
    static UINT BringForwardMessage();

private:
    using CMappedView = CUniqueHandle<NullHandleTraits<LPVOID, &::UnmapViewOfFile>>;

    // After the mutex came to this object: nothing published yet.
    void BecomeOwner();
    LONG* SharedWindow() const { return static_cast<LONG*>(m_view.Get()); }

    CHandle m_mutex;
    CHandle m_mapping;
    CMappedView m_view;   // the shared block: the published window's handle
    CHandle m_published;  // manual-reset event, set while a window is published
    bool m_first = true;
    bool m_owner = false;  // this object holds the mutex
};
