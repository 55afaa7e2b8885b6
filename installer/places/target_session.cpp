#include "installer/places/target_session.h"

#include <stdexcept>
#include <utility>

namespace d2r {

namespace {

ResolveFaultHook& resolveFaultHook() {
    static ResolveFaultHook hook;
    return hook;
}

}  // namespace

void setResolveFaultHook(ResolveFaultHook hook) { resolveFaultHook() = std::move(hook); }

TargetSession::TargetSession(std::string text, TargetResolution target)
    : text_(std::move(text)), target_(std::move(target)) {}

Result<TargetSession> TargetSession::resolve(const std::string& text, bool firstInstall) {
    if (resolveFaultHook()) resolveFaultHook()(text);
    auto target = ResolveTarget(text, firstInstall);
    if (!target.isOk()) return target.error();
    return TargetSession(text, std::move(target).value());
}

Status TargetSession::lock() {
    // A second lock of one session would be refused by the first: the
    // action's road is wrong, not the player's target.
    if (lock_.held()) throw std::logic_error("target locked twice");
    auto acquired = AcquireNamedMutex(targetMutexName(target_.DataRoot));
    if (!acquired.isOk()) return acquired.error();
    lock_ = std::move(acquired).value();
    return Status();
}

}  // namespace d2r
