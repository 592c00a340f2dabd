// The single-copy names taken by another program of the same user (tovrel_name_squatter): the
// mutex held with nothing published, a window of its own published as the running copy's
// (under its own name and as a Tovrel.exe), an event under the mutex's name. A start that
// cannot hand over to a running Tovrel says so in a box and ends with exit code 3, at a /tray
// start too, within 35 s; once the names are free again a start runs.
#include "tests/app/UiDriver_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace uidriver;

namespace {

const wchar_t kRefusal[] =
    L"Tovrel を起動できませんでした（別のプログラムが名前を使用しています）。";
// A start that cannot hand over has said so by then.
constexpr DWORD kRefusedWithinMs = 35000;

std::wstring SquatterPath() { return BinaryDir() + L"\\bin\\squatter\\tovrel_name_squatter.exe"; }

// The squatter, started with one way of taking the names and ended through its own handle.
class CSquatter {
public:
    // asTovrel: it runs as a Tovrel.exe of a folder of its own, so that only its answers can
    // tell it apart.
    CSquatter(const wchar_t* mode, bool asTovrel) {
        static int counter = 0;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring tag =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        std::wstring exe = SquatterPath();
        if (asTovrel) {
            m_folder = std::wstring(temp) + L"tovrel-squatter-" + tag;
            RemoveTree(m_folder);
            if (!CreateDirectoryW(m_folder.c_str(), nullptr)) {
                m_error = "cannot create the squatter's folder";
                return;
            }
            exe = m_folder + L"\\Tovrel.exe";
            if (!CopyFileW(SquatterPath().c_str(), exe.c_str(), FALSE)) {
                m_error = "cannot copy " + Utf8(SquatterPath());
                return;
            }
        }
        const std::wstring readyName = L"Local\\tovrel-squatter-ready-" + tag;
        CHandle ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        std::wstring commandLine = L"\"" + exe + L"\" " + mode + L" " + readyName;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!ready || !CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
            m_error = "cannot start the squatter: " + std::to_string(GetLastError());
            return;
        }
        m_process.Attach(info.hProcess);
        CHandle thread(info.hThread);
        m_job = KillOnCloseJob(m_process.Get());
        ResumeThread(thread.Get());
        const HANDLE waits[] = {ready.Get(), m_process.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, 15000) != WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(m_process.Get(), &code);
            m_error =
                "the squatter did not take the names (exit code " + std::to_string(code) + ")";
        }
    }
    ~CSquatter() { End(); }
    CSquatter(const CSquatter&) = delete;
    CSquatter& operator=(const CSquatter&) = delete;

    const std::string& Error() const { return m_error; }

    // Ended through its handle, and gone: the names it held are free again.
    void End() {
        if (m_process) {
            TerminateProcess(m_process.Get(), 1);
            WaitForSingleObject(m_process.Get(), 30000);
            m_process.Close();
            m_job.Close();
        }
        if (!m_folder.empty()) {
            WaitUntil([&] { return RemoveTree(m_folder); }, 5000, 100);
            m_folder.clear();
        }
    }

private:
    std::wstring m_folder;
    CHandle m_job;
    CHandle m_process;
    std::string m_error;
};

class SingleCopySquatted : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override {
        m_starts.clear();
        ResetState();
    }

    // A plain start and a /tray start of the program, side by side.
    void StartBothWays() {
        for (const wchar_t* arguments : {L"", L"/tray"}) {
            CTovrelProcess::Options options;
            options.arguments = arguments;
            m_starts.push_back({std::make_unique<CTovrelProcess>(options), GetTickCount()});
            ASSERT_TRUE(m_starts.back().process->Start()) << m_starts.back().process->Error();
        }
    }

    // Each start shows the refusal, opens no main dialog, and once it is read ends with 3,
    // all within the bound.
    void ExpectEachStartRefused() {
        for (const CStart& start : m_starts) {
            CTovrelProcess& process = *start.process;
            SCOPED_TRACE(process.Id());
            const DWORD waited = GetTickCount() - start.at;
            HWND box =
                process.WaitMessageBox(waited < kRefusedWithinMs ? kRefusedWithinMs - waited : 0);
            ASSERT_NE(box, nullptr)
                << "no box; "
                << (process.HasExited()
                        ? "ended with " + std::to_string(process.ExitCode().value_or(99))
                        : std::string("still running"));
            EXPECT_EQ(Utf8(MessageBoxText(box)), Utf8(kRefusal));
            EXPECT_TRUE(MessageBoxHasIcon(box));
            EXPECT_TRUE(TopWindowsOf(process.Id(), L"#32770", kMainTitle, false).empty())
                << "a main dialog beside the box";
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(process.WaitExit(5000)) << "goes on running once the box is read";
            EXPECT_EQ(process.ExitCode().value_or(99), 3u);
            EXPECT_LE(GetTickCount() - start.at, kRefusedWithinMs + 5000);
        }
    }

    struct CStart {
        std::unique_ptr<CTovrelProcess> process;
        DWORD at;
    };
    std::vector<CStart> m_starts;
};

TEST_F(SingleCopySquatted, AHeldMutexWithNothingPublishedIsToldAndTheStartEndsWith3) {
    CSquatter squatter(L"mutex", false);
    ASSERT_EQ(squatter.Error(), "");
    ASSERT_NO_FATAL_FAILURE(StartBothWays());
    ASSERT_NO_FATAL_FAILURE(ExpectEachStartRefused());

    // Once the names are free again, a start runs as the first copy.
    squatter.End();
    CTovrelProcess next;
    ASSERT_TRUE(next.Start()) << next.Error();
    EXPECT_NE(next.WaitMainWindow(), nullptr) << "the next start shows no dialog";
}

TEST_F(SingleCopySquatted, AWindowPublishedByAnotherProgramIsNotHandedOver) {
    for (bool asTovrel : {false, true}) {
        SCOPED_TRACE(asTovrel ? "a squatter named Tovrel.exe" : "a squatter by its own name");
        CSquatter squatter(L"window", asTovrel);
        ASSERT_EQ(squatter.Error(), "");
        ASSERT_NO_FATAL_FAILURE(StartBothWays());
        ASSERT_NO_FATAL_FAILURE(ExpectEachStartRefused());
        m_starts.clear();
    }
}

TEST_F(SingleCopySquatted, AnEventUnderTheMutexsNameDoesNotTurnTheGuardOff) {
    CSquatter squatter(L"event", false);
    ASSERT_EQ(squatter.Error(), "");
    ASSERT_NO_FATAL_FAILURE(StartBothWays());
    ASSERT_NO_FATAL_FAILURE(ExpectEachStartRefused());
}

}  // namespace
