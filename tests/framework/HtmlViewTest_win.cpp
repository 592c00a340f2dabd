// The web view in a real window under Wine. The test runs have no browser engine
// (mshtml is switched off), so the view must work as a plain child window then; where an
// engine is present the same checks cover the hosted control.
#include "framework/HtmlView_win.h"
#include "platform/Handles_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kViewId = 1001;

// Tells the test when its owner has deleted the view.
class CProbeView : public CHtmlView {
public:
    explicit CProbeView(std::atomic<int>* deleted) : m_deleted(deleted) {}
    ~CProbeView() override { ++*m_deleted; }

private:
    std::atomic<int>* m_deleted;
};

void PumpFor(DWORD ms) {
    DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= ms) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

HWND CreateParent() {
    static const wchar_t kClass[] = L"TovrelHtmlViewTestParent";
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);  // already registered on later calls
    return ::CreateWindowExW(0, kClass, L"web view test", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

RECT RectInParent(HWND child) {
    RECT rc = {};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

void ExpectSameRect(const RECT& expected, const RECT& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

// A page on 127.0.0.1 that records the request lines it gets.
class CPageServer {
public:
    CPageServer() {
        WSADATA data;
        m_wsaStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        int len = sizeof(addr);
        if (m_listener == INVALID_SOCKET ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CPageServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener != INVALID_SOCKET) ::closesocket(m_listener);
        if (m_wsaStarted) ::WSACleanup();
    }
    unsigned short Port() const { return m_port; }
    std::vector<std::string> RequestLines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        while (!m_stop) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_listener, &readable);
            timeval tick = {0, 100 * 1000};
            if (::select(0, &readable, nullptr, nullptr, &tick) <= 0) continue;
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            DWORD timeout = 2000;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                         sizeof(timeout));
            char buffer[2048];
            int got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got > 0) {
                std::string request(buffer, static_cast<size_t>(got));
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request.substr(0, request.find("\r\n")));
            }
            static const char kPage[] =
                "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
                "<html><body>ok</body></html>";
            ::send(client, kPage, sizeof(kPage) - 1, 0);
            ::closesocket(client);
        }
    }

    bool m_wsaStarted = false;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class HtmlViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CHtmlView::EnableControlContainer(); }

    void SetUp() override {
        m_parent = CreateParent();
        ASSERT_NE(nullptr, m_parent);
    }
    void TearDown() override {
        if (::IsWindow(m_parent)) ::DestroyWindow(m_parent);
        PumpFor(50);
    }

    // A view in the parent at `rect`, owned by the test.
    std::unique_ptr<CProbeView> MakeView(const RECT& rect) {
        auto view = std::make_unique<CProbeView>(&m_deleted);
        if (!view->Create(m_parent, rect, kViewId)) return nullptr;
        return view;
    }

    HWND m_parent = nullptr;
    std::atomic<int> m_deleted{0};
};

TEST_F(HtmlViewTest, CreateMakesAVisibleChildWithTheIdCoveringTheRect) {
    const RECT rect = {10, 20, 310, 220};
    const auto view = MakeView(rect);
    ASSERT_NE(nullptr, view);

    HWND child = ::GetDlgItem(m_parent, kViewId);
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(view->GetSafeHwnd(), child);
    EXPECT_EQ(m_parent, ::GetParent(child));
    EXPECT_TRUE(::GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
    ExpectSameRect(rect, RectInParent(child));
    EXPECT_EQ(view->HasControl(), view->GetBrowser() != nullptr);
    std::printf("web view: %s\n", view->HasControl() ? "control hosted" : "plain window");
}

// The control's window, when there is one, fills the view and follows its size; without a
// control the view is a plain window with nothing in it.
TEST_F(HtmlViewTest, ContentFollowsTheViewsSize) {
    const auto view = MakeView(RECT{0, 0, 300, 200});
    ASSERT_NE(nullptr, view);
    HWND child = view->GetSafeHwnd();
    PumpFor(100);

    HWND content = ::GetWindow(child, GW_CHILD);
    if (!view->HasControl()) {
        EXPECT_EQ(nullptr, content);
        return;
    }
    ASSERT_NE(nullptr, content);
    for (SIZE size : {SIZE{300, 200}, SIZE{180, 90}, SIZE{420, 310}}) {
        ::MoveWindow(child, 5, 5, size.cx, size.cy, TRUE);
        PumpFor(100);
        RECT rc = {};
        ::GetWindowRect(content, &rc);
        EXPECT_EQ(size.cx, rc.right - rc.left);
        EXPECT_EQ(size.cy, rc.bottom - rc.top);
    }
}

TEST_F(HtmlViewTest, NavigatingToALoopbackPageKeepsTheViewWorking) {
    CPageServer server;
    ASSERT_NE(0, server.Port());
    const auto view = MakeView(RECT{0, 0, 400, 300});
    ASSERT_NE(nullptr, view);
    view->OnInitialUpdate();

    const std::wstring url =
        L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/Tovrel/ListTovrel.php";
    bool started = view->Navigate2(url);
    if (!view->HasControl()) {
        EXPECT_FALSE(started);
    }
    // The control fetches the page even without an engine to show it.
    DWORD begin = ::GetTickCount();
    while (started && server.RequestLines().empty() && ::GetTickCount() - begin < 10000) {
        PumpFor(50);
    }
    if (started) {
        EXPECT_FALSE(server.RequestLines().empty());
    }
    PumpFor(300);

    // Whatever the engine did, the view is still there and the program goes on.
    EXPECT_TRUE(::IsWindow(view->GetSafeHwnd()));
    EXPECT_EQ(0, m_deleted.load());
    for (const std::string& line : server.RequestLines()) {
        EXPECT_EQ(0u, line.find("GET /Tovrel/ListTovrel.php HTTP/")) << line;
    }
    std::printf("navigate: %s, %u request(s)\n", started ? "started" : "refused",
                static_cast<unsigned>(server.RequestLines().size()));

    ::DestroyWindow(m_parent);
    EXPECT_EQ(nullptr, view->GetSafeHwnd());
    EXPECT_FALSE(view->HasControl());
    EXPECT_EQ(0, m_deleted.load());
}

// Whichever window goes first, the view lets go of the control and of the window, and stays
// its owner's to delete.
class HtmlViewDestroyTest : public HtmlViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HtmlViewDestroyTest, DestroyingTheWindowReleasesTheControlAndLeavesTheView) {
    const bool destroyParent = GetParam();
    auto view = MakeView(RECT{0, 0, 200, 150});
    ASSERT_NE(nullptr, view);
    HWND child = view->GetSafeHwnd();

    // Keep the control alive past the view, to see what the view left behind.
    IOleObject* object = nullptr;
    if (IWebBrowser2* browser = view->GetBrowser()) {
        ASSERT_HRESULT_SUCCEEDED(
            browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    }

    ::DestroyWindow(destroyParent ? m_parent : child);
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(nullptr, ::GetDlgItem(m_parent, kViewId));
    EXPECT_EQ(nullptr, view->GetSafeHwnd());
    EXPECT_FALSE(view->HasControl());
    PumpFor(100);
    EXPECT_EQ(0, m_deleted.load());
    view.reset();
    EXPECT_EQ(1, m_deleted.load());

    if (object) {
        IOleClientSite* site = reinterpret_cast<IOleClientSite*>(1);
        HRESULT hr = object->GetClientSite(&site);
        EXPECT_TRUE(FAILED(hr) || site == nullptr);
        if (SUCCEEDED(hr) && site) site->Release();
        // Ours was the last reference.
        EXPECT_EQ(0u, object->Release());
    }
}

INSTANTIATE_TEST_SUITE_P(ParentOrView, HtmlViewDestroyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Parent" : "View");
                         });

// An owner that goes first takes the window with it, so no window calls into a deleted view.
TEST_F(HtmlViewTest, DeletingTheViewDestroysItsWindow) {
    auto view = MakeView(RECT{0, 0, 200, 150});
    ASSERT_NE(nullptr, view);
    HWND child = view->GetSafeHwnd();
    view.reset();
    EXPECT_EQ(1, m_deleted.load());
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(nullptr, ::GetDlgItem(m_parent, kViewId));
    ::MoveWindow(m_parent, 0, 0, 300, 200, TRUE);
    PumpFor(50);
}

TEST_F(HtmlViewTest, FailedCreateMakesNoWindow) {
    auto view = std::make_unique<CProbeView>(&m_deleted);
    EXPECT_FALSE(view->Create(nullptr, RECT{0, 0, 10, 10}, kViewId));
    EXPECT_EQ(nullptr, view->GetSafeHwnd());
    view.reset();
    EXPECT_EQ(1, m_deleted.load());
}

// In a process where nothing has set up OLE the control cannot be made at all: the view is a
// plain window then. The test runs itself again for that, so that no earlier test's COM
// state can make the control possible.
const wchar_t kNoOleVariable[] = L"TOVREL_HTMLVIEW_NO_OLE";

bool IsNoOleChild() { return ::GetEnvironmentVariableW(kNoOleVariable, nullptr, 0) != 0; }

DWORD RunSelfWithoutOle(const std::wstring& filter) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --gtest_filter=" + filter;
    ::SetEnvironmentVariableW(kNoOleVariable, L"1");
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    BOOL started = ::CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &si, &pi);
    ::SetEnvironmentVariableW(kNoOleVariable, nullptr);
    if (!started) return ~0u;
    CHandle process(pi.hProcess), thread(pi.hThread);
    if (::WaitForSingleObject(process.Get(), 60 * 1000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 5000);
        return ~0u;
    }
    DWORD code = ~0u;
    ::GetExitCodeProcess(process.Get(), &code);
    return code;
}

TEST(HtmlViewWithoutOle, GivesAPlainWindow) {
    if (!IsNoOleChild()) {
        EXPECT_EQ(0u, RunSelfWithoutOle(L"HtmlViewWithoutOle.*"));
        return;
    }
    HWND parent = CreateParent();
    ASSERT_NE(nullptr, parent);
    std::atomic<int> deleted{0};
    auto view = std::make_unique<CProbeView>(&deleted);
    ASSERT_TRUE(view->Create(parent, RECT{4, 6, 124, 86}, kViewId));
    EXPECT_FALSE(view->HasControl());
    EXPECT_EQ(nullptr, view->GetBrowser());
    EXPECT_FALSE(view->Navigate2(L"http://127.0.0.1:9/"));
    HWND child = ::GetDlgItem(parent, kViewId);
    EXPECT_EQ(view->GetSafeHwnd(), child);
    EXPECT_EQ(nullptr, ::GetWindow(child, GW_CHILD));
    ExpectSameRect(RECT{4, 6, 124, 86}, RectInParent(child));
    ::MoveWindow(child, 0, 0, 60, 40, TRUE);  // no control to follow: nothing may break
    PumpFor(50);
    ::DestroyWindow(parent);
    EXPECT_EQ(nullptr, view->GetSafeHwnd());
    view.reset();
    EXPECT_EQ(1, deleted.load());
}

}  // namespace
