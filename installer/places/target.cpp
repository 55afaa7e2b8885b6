/*
 * Turns the folder text a user gives into the data root of an .mpq mod folder, and answers whether
 * two paths mean the same place. ResolveTarget makes the text absolute, lets resolveFolder choose
 * the root by the folder's name and children, then stores the root in its long spelling beside the
 * typed one. The link refusal runs on a resolved root and feeds the real path back through
 * ResolveTarget before suggesting it. Nothing here creates or changes a folder.
 */
#include "installer/places/target.h"

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/identity.h"

namespace d2r {

namespace {

TargetResolution modTarget(std::string dataRoot, bool firstInstall) {
    return TargetResolution{std::move(dataRoot), TargetModeKind::Mod, firstInstall, {}};
}

bool hasMpqSuffix(const std::string& name) { return endsWith(lowerUnicode(name), ".mpq"); }

Result<TargetResolution> resolveFolder(const std::string& a, bool firstInstall) {
    if (firstInstall) {
        if (!fs::isDir(a)) return makeError("첫 설치 상위 폴더가 존재하지 않습니다");
        std::string m = paths::join(paths::join(a, kFirstInstallFolder), kFirstInstallArchive);
        // Tests for existence of any kind, so a plain file of that name also stops a first
        // install.
        if (fs::stat(m).isOk()) return makeError("이미 Velmora\\Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요");
        return modTarget(paths::join(m, "data"), true);
    }

    if (!fs::isDir(a)) return makeError("선택한 대상 폴더가 존재하지 않습니다");
    const std::string name = paths::baseName(a);
    if (lowerUnicode(name) == "data") {
        if (hasMpqSuffix(paths::baseName(paths::dirName(a)))) return modTarget(a, false);
        return makeError("data 폴더의 바로 위가 .mpq 폴더가 아닙니다");
    }
    if (hasMpqSuffix(name)) return modTarget(paths::join(a, "data"), false);

    std::string same = paths::join(a, name + ".mpq");
    // Checked before the children are counted, so the same-named archive wins even where other
    // .mpq folders lie beside it.
    if (fs::isDir(same)) return modTarget(paths::join(same, "data"), false);

    auto entries = fs::listDir(a);
    if (!entries.isOk()) return entries.error();
    std::vector<std::string> mpqs;
    for (const auto& e : entries.value())
        if (e.isDir && hasMpqSuffix(e.name)) mpqs.push_back(e.name);
    if (mpqs.empty())
        return makeError("기존 .mpq 모드폴더를 찾지 못했습니다. 처음 설치라면 `모드폴더 없음`을 체크하세요");
    if (mpqs.size() > 1) return makeError(".mpq 자식 폴더가 여러 개라 자동 선택할 수 없습니다");
    return modTarget(paths::join(paths::join(a, mpqs.front()), "data"), false);
}

}  // namespace

Result<TargetResolution> ResolveTarget(const std::string& text, bool firstInstall) {
    std::string trimmed(trimPathText(text));
    if (trimmed.empty())
        return makeError(
            "설치할 모드폴더를 지정하세요. 처음 설치라면 `모드폴더 없음`을 체크한 뒤 새 `Velmora\\Velmora.mpq`를 만들 "
            "상위 폴더를 지정하세요");
    auto abs = fs::fullPath(trimmed);
    if (!abs.isOk()) return abs.error();
    auto r = resolveFolder(paths::clean(abs.value()), firstInstall);
    if (!r.isOk()) return r;
    // One folder, one root: the state key, the lock, the question, the
    // manifest and the log all see the spelling the file system uses.
    TargetResolution t = std::move(r).value();
    // Must be copied before the next line replaces DataRoot, or the typed spelling is lost.
    t.TypedDataRoot = t.DataRoot;
    t.DataRoot = longPathSpelling(t.DataRoot);
    return t;
}

std::optional<std::string> realTargetPath(const std::string& text, const std::string& dataRoot) {
    auto typed = fs::fullPath(std::string(trimPathText(text)));
    if (typed.isOk()) {
        std::string real = realPathThroughLink(typed.value());
        if (!real.empty()) return real;
    }
    // A link inside the mod folder: its data root, where that is a target too
    // (an archive folder linked to another ".mpq" folder).
    if (dataRoot.empty()) return std::nullopt;
    std::string real = realPathThroughLink(dataRoot);
    // Resolved as an existing install, so a link leading to D:\Store\data yields nothing: its
    // parent is not an .mpq folder.
    if (real.empty() || !ResolveTarget(real, false).isOk()) return std::nullopt;
    return real;
}

Status ensureNoLinkToTarget(const std::string& text, const std::string& dataRoot) {
    Status st = ensureNoReparseExisting(dataRoot);
    if (st.ok()) return st;
    auto real = realTargetPath(text, dataRoot);
    // Without a real path to offer, the plain refusal still stands.
    if (!real) return st;
    Error e = st.error();
    e.text += ". 링크가 가리키는 실제 경로: " + printable(*real) +
              ". 설치기는 그 경로에서 동작합니다: 대상 폴더에 그 경로를 입력하세요";
    return e;
}

Status ensureNotSameSourceTarget(const std::string& sourceDataDir, const std::string& dataRoot) {
    // If neither path can be made absolute, both become the same text and the target is refused.
    auto absOrEmpty = [](const std::string& p) {
        auto r = fs::fullPath(p);
        return paths::clean(r.isOk() ? r.value() : std::string());
    };
    if (sameFolder(absOrEmpty(sourceDataDir), absOrEmpty(dataRoot)))
        return makeError("설치 원본 data와 대상 data가 같습니다");
    return Status();
}

bool sameFolder(const std::string& a, const std::string& b) {
    if (equalFoldUnicode(paths::clean(a), paths::clean(b))) return true;
    // Texts say little (short names, \\?\ forms, links to one folder); the
    // identity of two existing folders says it all.
    if (a.empty() || b.empty()) return false;
    auto ia = fileIdentity(a), ib = fileIdentity(b);
    // An identity that cannot be read counts as different, never as a match.
    return ia.isOk() && ib.isOk() && ia.value() == ib.value();
}

bool sameDataRoot(const std::string& a, const std::string& b) {
    if (equalFoldUnicode(paths::clean(a), paths::clean(b))) return true;
    // Relative spellings match by text alone.
    if (!paths::isAbsolute(a) || !paths::isAbsolute(b)) return false;
    return equalFoldUnicode(longPathSpelling(a), longPathSpelling(b));
}

std::string canonicalTargetMode(const std::string& mode) {
    std::string m = lowerUnicode(std::string(trimSpace(mode)));
    if (m == "mod" || m == "mpq" || m == "data" || m == "mod-root" || m == "first-install") return "mod";
    // An unknown mode comes back trimmed and in lower case, not as an error; parseTargetMode then
    // turns it into nothing.
    return m;
}

const char* targetModeText(TargetModeKind) { return "mod"; }

std::optional<TargetModeKind> parseTargetMode(const std::string& text) {
    if (canonicalTargetMode(text) == targetModeText(TargetModeKind::Mod)) return TargetModeKind::Mod;
    return std::nullopt;
}

}  // namespace d2r
