// The one road of every action: runAction is its only fault boundary, and
// the one exit where a failure and a fault alike are rolled back, unlocked
// and logged.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "installer/actions/actions.h"
#include "installer/places/target_session.h"
#include "installer/store/failure_log.h"

namespace d2r {

// The way back of a target that began to change, like the file moved aside
// in an atomic write: armed at the first write, settled once at the action's
// exit, and put back on its own if its owner is left by a fault.
class RollbackGuard {
public:
    using Undo = std::function<Status()>;

    RollbackGuard() = default;
    RollbackGuard(const RollbackGuard&) = delete;
    RollbackGuard& operator=(const RollbackGuard&) = delete;
    ~RollbackGuard();

    void arm(Undo undo);
    bool armed() const { return static_cast<bool>(undo_); }
    // Runs the undo once and disarms. A fault inside it is its failure
    // ("panic: ..."), never a second fault on top of the first.
    Status rollBack();
    void disarm() { undo_ = nullptr; }

private:
    Undo undo_;
};

// What an action's body tells the road as it goes: how far it came, what a
// failure log would say, and from the first write on, how to go back.
class ActionRun {
public:
    ActionRun(Action kind, std::string installerDir, TargetSession* target);

    // The action's target, locked by the road before the body began. An
    // action started without one that asks for it is a fault of the road,
    // reported as one.
    TargetSession& target();

    void phase(const char* name) { record_.phase = name; }
    // The failure log's fields known so far; failure and rollback are the
    // road's to fill.
    FailureRecord& record() { return record_; }
    // From here a returned failure leaves a failure log too (an action that
    // changes a target logs its faults from the start).
    void logFailures() { logFailures_ = true; }
    // The target begins to change: from here a failure or a fault goes back
    // through undo first. halfDone names what a failed roll-back may leave
    // ("설치된", "복구된").
    void armRollback(RollbackGuard::Undo undo, const char* halfDone);

private:
    friend workResult runAction(Action, const std::string&, TargetSession*, const std::function<workResult(ActionRun&)>&);

    // The road's one exit, for what the body returned and for a fault alike.
    workResult settle(workResult res, bool fault);

    Action kind_;
    std::string installerDir_;
    TargetSession* target_;
    FailureRecord record_;
    bool logFailures_ = false;
    const char* halfDone_ = "";
    RollbackGuard rollback_;
};

using ActionBody = std::function<workResult(ActionRun&)>;

// Runs body as the action kind: the result it returns, or for a fault that
// escapes it panicResult, settled by the run (rolled back where armed, the
// target unlocked, a failure log where due). target may be null; when given,
// its lock is taken here, the one place an action takes it, before the body
// begins, and another holder of it ends the action (ErrorKind::Busy).
workResult runAction(Action kind, const std::string& installerDir, TargetSession* target, const ActionBody& body);

// The player's target text resolved for the action kind, behind runAction's
// boundary: a refusal, or a fault in resolution, comes back as the action's
// result (a fault of kind Fault, logged where the action's faults are).
struct ActionTarget {
    std::optional<TargetSession> session;  // empty when it did not resolve
    workResult failure;                    // then, why not
};
ActionTarget resolveActionTarget(Action kind, const std::string& installerDir, const std::string& text,
                                 bool firstInstall);

}  // namespace d2r
