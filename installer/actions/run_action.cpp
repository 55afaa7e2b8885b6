#include "installer/actions/run_action.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace d2r {

RollbackGuard::~RollbackGuard() {
    // Only reached armed when a fault skipped the road's exit: the target
    // still goes back, silently, for there is nobody left to tell.
    if (armed()) (void)rollBack();
}

void RollbackGuard::arm(Undo undo) { undo_ = std::move(undo); }

Status RollbackGuard::rollBack() {
    Undo undo = std::move(undo_);
    undo_ = nullptr;
    if (!undo) return Status();
    try {
        return undo();
    } catch (const std::exception& e) {
        return makeError(std::string("panic: ") + e.what(), ErrorKind::Fault);
    } catch (...) {
        return makeError("panic: unknown exception", ErrorKind::Fault);
    }
}

ActionRun::ActionRun(Action kind, std::string installerDir, TargetSession* target)
    : kind_(kind), installerDir_(std::move(installerDir)), target_(target) {
    if (target_) {
        // The player's own text names the target in the log; a caller that
        // had none (a test's data root) is named by the root.
        record_.targetText = target_->text().empty() ? target_->dataRoot() : target_->text();
        record_.resolvedDataRoot = target_->dataRoot();
    }
}

TargetSession& ActionRun::target() {
    if (!target_) throw std::logic_error("action without a target");
    return *target_;
}

void ActionRun::armRollback(RollbackGuard::Undo undo, const char* halfDone) {
    halfDone_ = halfDone;
    rollback_.arm(std::move(undo));
}

workResult ActionRun::settle(workResult res, bool fault) {
    res.kind = kind_;
    if (res.dataRoot.empty() && target_) res.dataRoot = target_->dataRoot();
    if (res.err.ok()) {
        rollback_.disarm();
        if (target_) target_->unlock();
        return res;
    }
    // Back while the lock still keeps everybody else out; the lock goes
    // before the log, so that the target is free when the player reads it.
    std::optional<Status> rolledBack;
    if (rollback_.armed()) rolledBack = rollback_.rollBack();
    if (target_) target_->unlock();
    const bool logged = changesTarget(kind_) && (fault || logFailures_);
    std::string logPath;
    if (logged) {
        FailureRecord record = record_;
        record.failure = res.err.text();
        record.rollback = rolledBack;
        // The log of a fault leaves the resolved root empty, as its format has it.
        if (fault) record.resolvedDataRoot.clear();
        logPath = writeFailureLog(installerDir_, record);
    }
    if (rolledBack && !rolledBack->isOk())
        res.err = withFailedRollback(res.err.error(), rolledBack->error(), logPath, record_.backupFolder, halfDone_);
    return res;
}

workResult runAction(Action kind, const std::string& installerDir, TargetSession* target, const ActionBody& body) {
    ActionRun run(kind, installerDir, target);
    workResult fault;
    try {
        if (target) {
            if (auto st = target->lock(); st.failed()) return run.settle(failedResult(kind, st.error()), false);
        }
        return run.settle(body(run), false);
    } catch (const std::exception& e) {
        fault = panicResult(kind, e.what());
    } catch (...) {
        fault = panicResult(kind, "unknown exception");
    }
    try {
        return run.settle(fault, true);
    } catch (...) {
        // The roll-back has had its try and the lock goes with the run: a
        // fault in the log's bookkeeping leaves the first fault to report.
        return fault;
    }
}

ActionTarget resolveActionTarget(Action kind, const std::string& installerDir, const std::string& text,
                                 bool firstInstall) {
    ActionTarget out;
    out.failure = runAction(kind, installerDir, nullptr, [&](ActionRun& run) {
        run.phase("target resolve");
        run.record().targetText = text;
        auto session = TargetSession::resolve(text, firstInstall);
        if (!session.isOk()) return failedResult(kind, session.error());
        out.session.emplace(std::move(session).value());
        return workResult{};
    });
    return out;
}

}  // namespace d2r
