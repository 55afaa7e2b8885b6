#include "platform/console_events.h"

#include <windows.h>

#include <atomic>

namespace d2r {

namespace {

std::atomic<ConsoleEvents*> installed{nullptr};

BOOL WINAPI handler(DWORD event) { return ConsoleEvents::onEvent(event) ? TRUE : FALSE; }

}  // namespace

ConsoleEvents::ConsoleEvents() {
    installed = this;
    SetConsoleCtrlHandler(handler, TRUE);
}

ConsoleEvents::~ConsoleEvents() {
    SetConsoleCtrlHandler(handler, FALSE);
    installed = nullptr;
}

bool ConsoleEvents::beginAction() {
    std::lock_guard<std::mutex> l(m_);
    if (closing_) return false;
    ++actions_;
    return true;
}

void ConsoleEvents::resumeAction() {
    std::lock_guard<std::mutex> l(m_);
    ++actions_;
}

void ConsoleEvents::endAction() {
    std::lock_guard<std::mutex> l(m_);
    if (--actions_ == 0) idle_.notify_all();
}

bool ConsoleEvents::closing() const {
    std::lock_guard<std::mutex> l(m_);
    return closing_;
}

bool ConsoleEvents::waitForActions() {
    std::unique_lock<std::mutex> l(m_);
    closing_ = true;
    // Windows allows a few seconds before it ends the process anyway; an
    // install or a roll-back takes well under one.
    idle_.wait(l, [&] { return actions_ == 0; });
    return true;
}

bool ConsoleEvents::onEvent(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return true;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            ConsoleEvents* e = installed;
            return e ? e->waitForActions() : false;
        }
        default: return false;
    }
}

}  // namespace d2r
