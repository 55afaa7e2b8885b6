// The console's control events for the command line. Ctrl+C and Ctrl+Break
// are ignored (at the question the read ends, which answers no). Closing the
// console window ends the process as soon as the handler returns, so the
// handler holds on until the running action has finished or rolled back: a
// write is never cut off halfway. Log-off and shut-down reach this program
// not here but as window messages (see platform/session_end.h), which hold
// through the same object.
#pragma once

#include <condition_variable>
#include <mutex>

namespace d2r {

class ConsoleEvents {
public:
    // Installs the handler for the life of the object (one at a time).
    ConsoleEvents();
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents&) = delete;
    ConsoleEvents& operator=(const ConsoleEvents&) = delete;

    // Counts a stretch that must not be cut off. beginAction refuses (and
    // counts nothing) once the console is going away; resumeAction always
    // counts, for the end of a pause that the caller follows with closing().
    bool beginAction();
    void resumeAction();
    void endAction();
    // A close, log-off or shut-down has come: a question answers no.
    bool closing() const;
    // An action is under way (not paused at its question).
    bool acting() const;

    // The handler's work for one event: true when the event is handled.
    // Also called for a session's end, and by tests for the events Wine
    // cannot deliver.
    static bool onEvent(unsigned long event);

private:
    bool waitForActions(std::unique_lock<std::mutex> l);

    mutable std::mutex m_;
    std::condition_variable idle_;
    int actions_ = 0;
    int handlersInside_ = 0;  // the object outlives every handler call that reached it
    bool closing_ = false;
};

// One action held for its scope.
class HeldAction {
public:
    explicit HeldAction(ConsoleEvents& e) : e_(e), held_(e.beginAction()) {}
    ~HeldAction() {
        if (held_) e_.endAction();
    }
    HeldAction(const HeldAction&) = delete;
    HeldAction& operator=(const HeldAction&) = delete;
    bool held() const { return held_; }

private:
    ConsoleEvents& e_;
    bool held_;
};

// The action's wait at its question, during which a close may end the
// process at once: nothing is written before the answer.
class QuestionPause {
public:
    explicit QuestionPause(ConsoleEvents& e) : e_(e) { e_.endAction(); }
    ~QuestionPause() { e_.resumeAction(); }
    QuestionPause(const QuestionPause&) = delete;
    QuestionPause& operator=(const QuestionPause&) = delete;

private:
    ConsoleEvents& e_;
};

}  // namespace d2r
