#include "platform/console_events.h"

#include <windows.h>


namespace d2r {

namespace {

// The installed object; a handler call takes hold of it under this lock, so
// that the object cannot go while a call is on its way in.
std::mutex installedLock;
ConsoleEvents* installed = nullptr;

BOOL WINAPI handler(DWORD event) { return ConsoleEvents::onEvent(event) ? TRUE : FALSE; }

}  // namespace

ConsoleEvents::ConsoleEvents() {
    {
        std::lock_guard<std::mutex> g(installedLock);
        installed = this;
    }
    SetConsoleCtrlHandler(handler, TRUE);
}

ConsoleEvents::~ConsoleEvents() {
    SetConsoleCtrlHandler(handler, FALSE);
    {
        std::lock_guard<std::mutex> g(installedLock);
        installed = nullptr;
    }
    // A handler woken by the last endAction may not have left yet.
    std::unique_lock<std::mutex> l(m_);
    idle_.wait(l, [&] { return handlersInside_ == 0; });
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

bool ConsoleEvents::acting() const {
    std::lock_guard<std::mutex> l(m_);
    return actions_ > 0;
}

bool ConsoleEvents::waitForActions(std::unique_lock<std::mutex> l) {
    // Windows allows a few seconds before it ends the process anyway; an
    // install or a roll-back takes well under one.
    idle_.wait(l, [&] { return actions_ == 0; });
    --handlersInside_;
    idle_.notify_all();
    return true;
}

bool ConsoleEvents::onEvent(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return true;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            std::unique_lock<std::mutex> g(installedLock);
            ConsoleEvents* e = installed;
            if (!e) return false;  // nothing to hold off: the default handler ends the process
            std::unique_lock<std::mutex> l(e->m_);
            e->closing_ = true;
            ++e->handlersInside_;
            g.unlock();
            return e->waitForActions(std::move(l));
        }
        default: return false;
    }
}

}  // namespace d2r
