/*
 * Carries a plan out under the data root, then reads the disk back to prove it. Both passes walk
 * the writes first and the deletions second, and join each relative path with safeJoin before
 * touching it. Nothing is rolled back here: a failure leaves the earlier changes on disk and
 * returns the error to the caller.
 */
#include "installer/apply/apply.h"

#include "base/paths.h"
#include "installer/files/atomic_write.h"
#include "installer/files/safe_join.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"

namespace d2r {

Status ApplyPlan(const std::string& dataRoot, const Plan& plan) {
    for (const auto& w : plan.Writes) {
        auto abs = safeJoin(dataRoot, w.Rel);
        if (!abs.isOk()) return abs.error();
        if (auto st = atomicWrite(abs.value(), w.Data, plannedHash(w)); st.failed()) return st;
    }
    for (const auto& d : plan.Deletes) {
        auto abs = safeJoin(dataRoot, d.Rel);
        if (!abs.isOk()) return abs.error();
        // Only the folders above the file are checked: a link among them would carry the deletion
        // to a file elsewhere.
        if (auto st = ensureNoReparseExisting(paths::dirName(abs.value())); st.failed()) return st;
        // A file that is already absent counts as deleted.
        if (auto st = fs::removeFile(abs.value()); st.failed() && !st.error().notFound()) return st;
    }
    return Status();
}

Status VerifyPlan(const std::string& dataRoot, const Plan& plan) {
    for (const auto& w : plan.Writes) {
        auto abs = safeJoin(dataRoot, w.Rel);
        if (!abs.isOk()) return abs.error();
        // The write hashed the file from the disk once it was in place; this
        // proof compares the bytes, so no byte is hashed a third time.
        if (!diskBytesAre(abs.value(), w.Data)) return makeError("최종 검증 실패: " + w.Rel);
    }
    for (const auto& d : plan.Deletes) {
        auto abs = safeJoin(dataRoot, d.Rel);
        if (!abs.isOk()) return abs.error();
        auto st = fs::stat(abs.value());
        // Only a not-found error proves the deletion; a stat refused for another reason fails the
        // verification too.
        if (st.isOk() || !st.error().notFound()) return makeError("삭제 검증 실패: " + d.Rel);
    }
    return Status();
}

std::vector<std::string> changedPaths(const Plan& plan) {
    std::vector<std::string> rels;
    for (const auto& w : plan.Writes) rels.push_back(w.Rel);
    for (const auto& d : plan.Deletes) rels.push_back(d.Rel);
    return rels;
}

}  // namespace d2r
