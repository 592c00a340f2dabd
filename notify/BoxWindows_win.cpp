/*
 * Shows message boxes on a thread of their own, so that the caller goes on at once. Show puts a
 * box in the list of all boxes and in the queue, wakes or starts the thread, and returns; the
 * thread takes the queue, makes each box a modeless dialog and runs its messages until it is
 * closed. The lists and the thread's running flag are shared under one lock, while windows are
 * created and destroyed only on the boxes' thread. Other threads follow a box by its closed flag
 * and can only ask it to close. The thread ends with its last box.
 */
#include "notify/BoxWindows_win.h"

#include "platform/Cp932Text_win.h"

#include <process.h>

#include <algorithm>
#include <utility>

namespace {

// The boxes' thread runs their loop and window procedures and nothing else: 256 KiB is room
// enough for a long Japanese text, and keeps the thread's share of a 32-bit process's address
// space small.
constexpr unsigned kBoxStackBytes = 256 * 1024;

}  // namespace

// Show calls shared_from_this(), which needs an object already held by a shared_ptr, as this one
// makes it.
std::shared_ptr<CBoxWindows> CBoxWindows::Create(std::string title, UINT extraStyle,
                                                 std::function<bool()> stopping) {
    return std::shared_ptr<CBoxWindows>(
        new CBoxWindows(std::move(title), extraStyle, std::move(stopping)));
}

CBoxWindows::CBoxWindows(std::string title, UINT extraStyle, std::function<bool()> stopping)
    : m_title(std::move(title)), m_extraStyle(extraStyle), m_stopping(std::move(stopping)) {}

// kShown means queued, not yet on the screen. When stopping, the answer is kKeyOpen rather than
// kCannot, because CBoxChannel answers kCannot with a box that waits.
IBoxesThatDoNotWait::Shown CBoxWindows::Show(const std::string& key, const std::string& text,
                                             HWND owner) {
    if (Stopping()) return Shown::kKeyOpen;  // nothing is shown any more
    auto box = std::make_shared<CBox>();
    box->key = key;
    box->text = text;
    box->owner = owner;
    // Held to the end, so that two calls with one key cannot both find it free. RunBoxes decides
    // to end under the same lock: a box queued here is either taken by the running thread or
    // starts a new one.
    std::lock_guard<std::mutex> lock(m_boxesLock);
    // Boxes closed since are let go.
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
                  m_boxes.end());
    for (const std::shared_ptr<CBox>& open : m_boxes)
        if (open->key == key) return Shown::kKeyOpen;  // one box per key at a time
    // Auto-reset, and kept from one thread to the next. A signal given before the thread waits is
    // not lost; one left over only costs an extra round of the loop.
    if (!m_boxWork) m_boxWork.Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_boxWork) return Shown::kCannot;
    if (!m_boxThreadRuns) {
        // A reference on the heap keeps this object alive until the thread has taken its own.
        auto* param = new std::shared_ptr<CBoxWindows>(shared_from_this());
        HANDLE thread =
            reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, kBoxStackBytes, BoxThreadProc, param,
                                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        // The thread never started, so nobody else will free the reference.
        if (!thread) {
            delete param;
            return Shown::kCannot;
        }
        m_boxThread.Attach(thread);
        m_boxThreadRuns = true;
    }
    // Both lists hold the same box: m_boxes answers the questions of other threads until it is
    // closed, m_waiting only hands it to the boxes' thread.
    m_boxes.push_back(box);
    m_waiting.push_back(box);
    ::SetEvent(m_boxWork.Get());
    return Shown::kShown;
}

unsigned __stdcall CBoxWindows::BoxThreadProc(void* param) {
    std::unique_ptr<std::shared_ptr<CBoxWindows>> handed(
        static_cast<std::shared_ptr<CBoxWindows>*>(param));
    // Held for the thread's whole run, so the channel outlives its windows even when every other
    // owner has let go.
    const std::shared_ptr<CBoxWindows> channel = *handed;
    handed.reset();
    try {
        channel->RunBoxes();
    } catch (...) {
        // Nothing may leave a thread's entry.
        std::lock_guard<std::mutex> lock(channel->m_boxesLock);
        // No loop is left to close these boxes, so they count as closed; otherwise IsOpen would
        // stay true and CloseAll would use up its bound.
        for (const std::shared_ptr<CBox>& box : channel->m_boxes) box->closed.store(true);
        channel->m_waiting.clear();
        channel->m_boxThreadRuns = false;
    }
    return 0;
}

void CBoxWindows::RunBoxes() {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue, from now on
    // Boxes with a window; only this thread touches the list, so it needs no lock of its own.
    std::vector<std::shared_ptr<CBox>> shown;
    for (;;) {
        std::vector<std::shared_ptr<CBox>> handed;
        {
            // The lock covers the lists only. OpenBox runs after it is released, since disabling
            // the owner sends a message to the owner's thread, which may itself be waiting for
            // this lock in Show.
            std::lock_guard<std::mutex> lock(m_boxesLock);
            handed.swap(m_waiting);
            shown.erase(
                std::remove_if(shown.begin(), shown.end(),
                               [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
                shown.end());
            if (handed.empty() && shown.empty()) {
                // The last box is closed: the thread ends, and the next box starts another.
                m_boxThreadRuns = false;
                return;
            }
        }
        for (const std::shared_ptr<CBox>& box : handed) {
            // A box queued before the stop never gets a window, but must be marked closed so that
            // nobody waits for it.
            if (Stopping()) {
                box->closed.store(true);
                continue;
            }
            OpenBox(box);
            // OpenBox marks a box closed when its window could not be made; such a box is not
            // kept.
            if (!box->closed.load()) shown.push_back(box);
        }
        const HANDLE work = m_boxWork.Get();
        ::MsgWaitForMultipleObjects(1, &work, FALSE, INFINITE, QS_ALLINPUT);
        // Emptied completely before the next wait, which wakes for new input only and could sleep
        // on messages already seen.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Keys and clicks mostly go to a control such as the button, so the box is found by
            // the top-level window above it.
            const HWND root = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
            bool forBox = false;
            for (const std::shared_ptr<CBox>& box : shown)
                if (root && box->window.load() == root) forBox = true;
            // Gives the box its keyboard: Enter and Esc arrive in BoxProc as IDOK and IDCANCEL.
            // What it has handled must not be dispatched again.
            if (forBox && ::IsDialogMessageW(root, &message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

namespace {

// The look of the system's message box: margins, icon, button, in pixels.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kTextId = 0xFFFF;  // where a message box keeps its text

// An empty dialog of class #32770 with the title; its controls are made in WM_INITDIALOG.
std::vector<WORD> BoxTemplate(const std::wstring& title, DWORD exStyle) {
    // All zero, so the template has no controls and no size; BoxProc sets the size once the text
    // is measured.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    // Usable only until the first push_back, which may move the buffer; the header is therefore
    // filled in first.
    auto* head = reinterpret_cast<DLGTEMPLATE*>(words.data());
    // WS_VISIBLE is left out, so the box stays hidden until OpenBox shows it, laid out and
    // centred.
    head->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_NOIDLEMSG;
    head->dwExtendedStyle = exStyle | WS_EX_DLGMODALFRAME;
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    for (wchar_t c : title) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

// The caller owns the font; null when the system's settings cannot be read, and the controls then
// keep their default.
HFONT MessageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

void CBoxWindows::OpenBox(const std::shared_ptr<CBox>& box) {
    const std::vector<WORD> words =
        BoxTemplate(WideFromCp932(m_title), (m_extraStyle & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    // Returns after WM_INITDIALOG has run. The plain pointer stays valid while the box is open,
    // because the lists drop closed boxes only.
    const HWND window = ::CreateDialogIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words.data()), box->owner,
        BoxProc, reinterpret_cast<LPARAM>(box.get()));
    if (!window) {
        box->closed.store(true);
        return;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // From here on CloseAll can post to the window; BoxProc needs the channel pointer set just
    // before to act on that.
    box->window.store(window);
    if (box->owner && ::IsWindow(box->owner)) {
        // Counts the boxes that hold the owner disabled. With two open it is 2; closing one leaves
        // 1 and the owner disabled, closing the other gives 0 and enables it.
        if (m_ownerDisabled++ == 0) m_disabledOwner = box->owner;
        ::EnableWindow(box->owner, FALSE);
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    ::ShowWindow(window, SW_SHOW);
    if (m_extraStyle & MB_SETFOREGROUND) ::SetForegroundWindow(window);
}

void CBoxWindows::BoxClosed(CBox& box) {
    const HWND window = box.window.load();
    // As a message box does: the owner is enabled before the box goes, so that it takes the
    // activation back.
    if (box.owner && m_ownerDisabled > 0 && --m_ownerDisabled == 0 && m_disabledOwner) {
        ::EnableWindow(m_disabledOwner, TRUE);
        m_disabledOwner = nullptr;
    }
    // The font is asked for while the window can still answer, and deleted only when no control is
    // left to draw with it.
    if (window) {
        const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
        ::DestroyWindow(window);
        if (font) ::DeleteObject(font);
    }
    // Set last, so that whoever sees it can rely on the window being gone. The event then lets
    // RunBoxes drop the box, and end if it was the last.
    box.closed.store(true);
    if (m_boxWork) ::SetEvent(m_boxWork.Get());
}

INT_PTR CALLBACK CBoxWindows::BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* box = reinterpret_cast<CBox*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        const HFONT font = MessageFont();
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const std::wstring text = WideFromCp932(box->text);
        // The text's size as it will be drawn, at most half the screen wide.
        RECT work{0, 0, 1024, 768};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // A work area 1920 wide allows 960, one 400 wide still 240. Measuring then shrinks the
        // width to a shorter text or extends the height for wrapped lines.
        RECT measured{0, 0, std::max<LONG>(240, (work.right - work.left) / 2), 0};
        const HDC dc = ::GetDC(window);
        // Measured in the font the label will use; another font would break the lines elsewhere.
        const HGDIOBJ before = font ? ::SelectObject(dc, font) : nullptr;
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                    DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        if (before) ::SelectObject(dc, before);
        ::ReleaseDC(window, dc);
        // Keeps the button on the screen: a work area 768 high leaves 768 - 48 - 26 - 60 = 634 for
        // the text, and the label cuts off what is beyond.
        const int maxTextHeight = (work.bottom - work.top) - 4 * kMargin - kButtonHeight - 60;
        const int textWidth = measured.right - measured.left;
        const int textHeight = std::min<int>(measured.bottom - measured.top, maxTextHeight);
        const int textLeft = kMargin + kIconSize + kMargin;
        // The row is as high as the taller of text and icon. A text of 200 x 16 gives a row of 32,
        // a client area of 268 x 94, and a label at y = 12 + (32 - 16) / 2 = 20.
        const int top = std::max(textHeight, kIconSize);
        const int clientWidth =
            std::max(textLeft + textWidth + kMargin, kButtonWidth + 2 * kMargin);
        const int clientHeight = kMargin + top + kMargin + kButtonHeight + kMargin;

        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        const HWND icon =
            ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, kMargin,
                              kMargin, kIconSize, kIconSize, window, nullptr, instance, nullptr);
        if (icon)
            ::SendMessageW(icon, STM_SETICON,
                           reinterpret_cast<WPARAM>(
                               ::LoadIconW(nullptr, MAKEINTRESOURCEW(32515))),  // IDI_EXCLAMATION
                           0);
        // SS_NOPREFIX matches the DT_NOPREFIX of the measuring: an "&" in the text is drawn as it
        // stands.
        const HWND label = ::CreateWindowExW(
            0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
            kMargin + (top - textHeight) / 2, textWidth, textHeight, window,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTextId)), instance, nullptr);
        const HWND ok = ::CreateWindowExW(
            0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
            (clientWidth - kButtonWidth) / 2, kMargin + top + kMargin, kButtonWidth, kButtonHeight,
            window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDOK)), instance, nullptr);
        for (HWND control : {label, ok})
            if (control) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        // The frame around that client area, in the middle of the work area.
        RECT frame{0, 0, clientWidth, clientHeight};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                       work.top + (work.bottom - work.top - height) / 2, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (ok) ::SetFocus(ok);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        // The button, Enter, Esc, the caption's close button and CloseAll's posted IDOK all end in
        // the one path below.
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
        [[fallthrough]];
    case WM_CLOSE: {
        auto* box = reinterpret_cast<CBox*>(::GetWindowLongPtrW(window, DWLP_USER));
        auto* channel = reinterpret_cast<CBoxWindows*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // CloseAll may ask more than once, so a box already closed is left alone. Before OpenBox
        // has set the channel a request has no effect.
        if (box && channel && !box->closed.load()) channel->BoxClosed(*box);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Boxes still in the queue count as open too.
size_t CBoxWindows::OpenCount() {
    std::lock_guard<std::mutex> lock(m_boxesLock);
    return static_cast<size_t>(
        std::count_if(m_boxes.begin(), m_boxes.end(),
                      [](const std::shared_ptr<CBox>& b) { return !b->closed.load(); }));
}

// True as soon as Show has queued the box, before it has a window; ShowUntilReleased relies on
// this when it starts polling right after Show.
bool CBoxWindows::IsOpen(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_boxesLock);
    return std::any_of(m_boxes.begin(), m_boxes.end(), [&](const std::shared_ptr<CBox>& b) {
        return b->key == key && !b->closed.load();
    });
}

void CBoxWindows::CloseAll(DWORD bound) {
    std::vector<std::shared_ptr<CBox>> boxes;
    HANDLE thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_boxesLock);
        // Copied, because the boxes' thread needs the lock while this one waits. Boxes added later
        // are not asked.
        boxes = m_boxes;
        thread = m_boxThread.Get();
    }
    const DWORD start = ::GetTickCount();
    // Every box is asked at once, and again until it is gone or the bound is over (a box may
    // still be on its way up).
    for (;;) {
        bool open = false;
        for (const std::shared_ptr<CBox>& box : boxes) {
            if (box->closed.load()) continue;
            open = true;
            // Null while the box is still queued or being made; a later round asks it.
            const HWND window = box->window.load();
            if (window) ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. A bound of 0 asks once and does not wait.
        if (!open || ::GetTickCount() - start >= bound) break;
        // A closing box enables its owner, the dialog of this thread, by a sent message: those
        // are let in meanwhile, nothing else.
        if (thread) {
            ::MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_SENDMESSAGE);
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
        }
        // Peeking is what delivers the sent messages; posted ones, such as the user's input to the
        // dialog, stay in the queue.
        MSG sent;
        ::PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    // Boxes still open at the bound stay listed, so OpenCount and IsOpen go on reporting them.
    std::lock_guard<std::mutex> lock(m_boxesLock);
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [](const std::shared_ptr<CBox>& b) { return b->closed.load(); }),
                  m_boxes.end());
}
