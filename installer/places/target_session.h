// One action's target: the folder the player named, resolved once, and the
// per-target lock, taken once. The resolved target goes to the question and
// to the action; the lock is held until the action's way back is settled.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "installer/places/target.h"
#include "platform/guards.h"

namespace d2r {

class TargetSession {
public:
    TargetSession() = default;
    // A target already resolved (the report resolves its own, for its text).
    TargetSession(std::string text, TargetResolution target);

    // Resolves the player's text: a new folder's root for a first install.
    static Result<TargetSession> resolve(const std::string& text, bool firstInstall);

    const std::string& text() const { return text_; }  // as the player gave it
    const TargetResolution& target() const { return target_; }
    const std::string& dataRoot() const { return target_.DataRoot; }

    // Takes the per-target lock. Never waits: another install on the same
    // root is refused (ErrorKind::Busy). Taking it twice is a fault.
    Status lock();
    bool locked() const { return lock_.held(); }
    // Lets the lock go; harmless when not held.
    void unlock() { lock_.Close(); }

private:
    std::string text_;
    TargetResolution target_;
    NamedMutex lock_;
};

// Test seam: when set, called with the player's text as every resolution
// begins; a hook that throws stands for a fault in resolution (memory run
// out, say), which no real folder can be made to give. Set before any action
// starts.
using ResolveFaultHook = std::function<void(const std::string& text)>;
void setResolveFaultHook(ResolveFaultHook hook);

}  // namespace d2r
