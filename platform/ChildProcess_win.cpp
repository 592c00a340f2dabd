#include "platform/ChildProcess_win.h"

namespace {

// The handle list for one start; deleted with the start.
class CInheritList {
public:
    explicit CInheritList(const std::vector<HANDLE>& handles) : m_handles(handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_bytes.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_bytes.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        m_list = list;
        if (!::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         m_handles.data(), m_handles.size() * sizeof(HANDLE),
                                         nullptr, nullptr))
            m_error = ::GetLastError();
    }
    ~CInheritList() {
        if (m_list) ::DeleteProcThreadAttributeList(m_list);
    }
    CInheritList(const CInheritList&) = delete;
    CInheritList& operator=(const CInheritList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_error == ERROR_SUCCESS ? m_list : nullptr; }
    DWORD Error() const { return m_list ? m_error : ERROR_NOT_ENOUGH_MEMORY; }

private:
    std::vector<HANDLE> m_handles;  // the list points into this, so it lives as long
    std::vector<char> m_bytes;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace

DWORD StartChildProcess(const CChildStart& start, CChildProcess& child) {
    child.process.Close();
    child.id = 0;
    std::vector<wchar_t> commandLine(start.commandLine.begin(), start.commandLine.end());
    commandLine.push_back(L'\0');

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    // The child shows no window at once, or none at all: no busy cursor for it.
    startup.StartupInfo.dwFlags = STARTF_FORCEOFFFEEDBACK;
    // Without STARTF_USESTDHANDLES the system hands ours on; with it and no handles, none.
    if (start.noStandardHandles) startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    // Suspended until it is in its job: nothing of it runs outside.
    DWORD flags = CREATE_SUSPENDED;
    const bool inherits = !start.inherit.empty();
    // Only with a list of its own may a start inherit: then nothing else inheritable leaks.
    CInheritList list(inherits ? start.inherit : std::vector<HANDLE>{});
    if (inherits) {
        if (!list.Get()) return list.Error();
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = list.Get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(start.program.c_str(), commandLine.data(), nullptr, nullptr,
                          inherits ? TRUE : FALSE, flags, nullptr,
                          start.folder.empty() ? nullptr : start.folder.c_str(),
                          &startup.StartupInfo, &info))
        return ::GetLastError();
    child.process.Attach(info.hProcess);
    child.id = info.dwProcessId;
    CHandle thread(info.hThread);
    if (start.job) ::AssignProcessToJobObject(start.job, info.hProcess);
    ::ResumeThread(thread.Get());
    return ERROR_SUCCESS;
}
