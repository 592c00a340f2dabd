#include "monitor/InOrderRunThread.h"

#include <thread>

struct CWorkThread::CState {
    std::thread thread;
};

CWorkThread::CWorkThread(std::function<void()> work, size_t)
    : m_state(new CState{std::thread(std::move(work))}) {}

CWorkThread::~CWorkThread() { Join(); }

void CWorkThread::Join() {
    if (m_state->thread.joinable()) m_state->thread.join();
}
