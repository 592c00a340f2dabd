#include "monitor/InOrderRunThread.h"

#include "platform/Handles_win.h"

#include <process.h>

#include <exception>
#include <system_error>

struct CWorkThread::CState {
    std::function<void()> work;
    CHandle thread;
};

namespace {

unsigned __stdcall WorkThreadProc(void* param) {
    try {
        static_cast<std::function<void()>*>(param)->operator()();
    } catch (...) {
        std::terminate();
    }
    return 0;
}

}  // namespace

CWorkThread::CWorkThread(std::function<void()> work, size_t stackBytes)
    : m_state(new CState{std::move(work), CHandle()}) {
    // A reservation, not a commitment: the system commits the stack as it is used.
    m_state->thread.Attach(reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, static_cast<unsigned>(stackBytes), WorkThreadProc, &m_state->work,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)));
    if (!m_state->thread)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

CWorkThread::~CWorkThread() { Join(); }

void CWorkThread::Join() {
    if (!m_state->thread) return;
    ::WaitForSingleObject(m_state->thread.Get(), INFINITE);
    m_state->thread.Close();
}
