// The one child-process start: exactly the listed handles reach the child, no standard handles
// when asked, the job holds the child from its start, and a missing program is an error code.
// The child is this test program again, running only ChildProcessTest.ChildSide, which finds
// its orders in the environment.
#include "platform/ChildProcess_win.h"
#include "platform/ModulePath_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const wchar_t kOrders[] = L"TOVREL_CHILD_ORDERS";

UINT_PTR Value(HANDLE handle) { return reinterpret_cast<UINT_PTR>(handle); }

CHandle InheritableEvent() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CHandle(::CreateEventW(&inherit, TRUE, FALSE, nullptr));
}

class ChildProcessTest : public ::testing::Test {
protected:
    // This program, running only ChildSide with the orders given.
    DWORD StartSelf(CChildStart& start, CChildProcess& child, const std::wstring& orders) {
        start.program = ModuleFilePath(nullptr);
        start.commandLine = L"\"" + start.program + L"\" --gtest_filter=ChildProcessTest.ChildSide";
        ::SetEnvironmentVariableW(kOrders, orders.c_str());
        const DWORD error = StartChildProcess(start, child);
        ::SetEnvironmentVariableW(kOrders, nullptr);
        return error;
    }
};

// Orders: "<listed> <unlisted> <no-std>": the child sets the first two by their values, and
// the third once it sees no standard output of its own.
TEST_F(ChildProcessTest, ChildSide) {
    wchar_t orders[128] = {};
    if (::GetEnvironmentVariableW(kOrders, orders, 128) == 0)
        GTEST_SKIP() << "runs only as the child of the tests below";
    wchar_t* at = orders;
    const HANDLE listed = reinterpret_cast<HANDLE>(std::wcstoul(at, &at, 10));
    const HANDLE unlisted = reinterpret_cast<HANDLE>(std::wcstoul(at, &at, 10));
    const HANDLE noStd = reinterpret_cast<HANDLE>(std::wcstoul(at, &at, 10));
    // A value that is no inherited handle is some other handle here, or none: either way
    // setting it cannot reach the parent's event.
    ::SetEvent(listed);
    ::SetEvent(unlisted);
    if (::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) ::SetEvent(noStd);
}

TEST_F(ChildProcessTest, OnlyTheListedHandlesReachTheChild) {
    const CHandle listed = InheritableEvent();
    const CHandle unlisted = InheritableEvent();
    const CHandle noStd = InheritableEvent();
    ASSERT_TRUE(listed && unlisted && noStd);
    for (bool noStandardHandles : {true, false}) {
        SCOPED_TRACE(noStandardHandles ? "no standard handles" : "standard handles");
        for (HANDLE event : {listed.Get(), unlisted.Get(), noStd.Get()}) ::ResetEvent(event);
        CChildStart start;
        start.inherit = {listed.Get(), noStd.Get()};
        start.noStandardHandles = noStandardHandles;
        CChildProcess child;
        ASSERT_EQ(StartSelf(start, child,
                            std::to_wstring(Value(listed.Get())) + L" " +
                                std::to_wstring(Value(unlisted.Get())) + L" " +
                                std::to_wstring(Value(noStd.Get()))),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_TRUE(child.process);
        EXPECT_NE(child.id, 0u);
        ASSERT_EQ(::WaitForSingleObject(child.process.Get(), 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        ::GetExitCodeProcess(child.process.Get(), &code);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(::WaitForSingleObject(listed.Get(), 0), WAIT_OBJECT_0) << "listed";
        EXPECT_EQ(::WaitForSingleObject(unlisted.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "an unlisted inheritable handle reached the child";
        EXPECT_EQ(::WaitForSingleObject(noStd.Get(), 0) == WAIT_OBJECT_0, noStandardHandles);
    }
}

TEST_F(ChildProcessTest, TheJobHoldsTheChildFromItsStart) {
    CHandle job(::CreateJobObjectW(nullptr, nullptr));
    ASSERT_TRUE(job);
    CChildStart start;
    start.job = job.Get();
    CChildProcess child;
    ASSERT_EQ(StartSelf(start, child, L""), static_cast<DWORD>(ERROR_SUCCESS));
    BOOL inJob = FALSE;
    ASSERT_TRUE(::IsProcessInJob(child.process.Get(), job.Get(), &inJob));
    EXPECT_TRUE(inJob);
    EXPECT_EQ(::WaitForSingleObject(child.process.Get(), 60000), WAIT_OBJECT_0);
}

TEST_F(ChildProcessTest, AMissingProgramIsAnErrorAndNoChild) {
    for (const wchar_t* program :
         {L"C:\\nonexistent\\Kestping.exe", L"C:\\Windows\\no-such-program.exe"}) {
        CChildStart start;
        start.program = program;
        start.commandLine = L" 0 PING 127.0.0.1 0";
        CChildProcess child;
        const DWORD error = StartChildProcess(start, child);
        EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
        EXPECT_FALSE(child.process);
        EXPECT_EQ(child.id, 0u);
    }
}

}  // namespace
