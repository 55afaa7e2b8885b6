#include "installer/places/source.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/restart_order.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/identity.h"

namespace d2r {

namespace {

const char* kRecheckChanged = "검사 후 설치 원본이 변경되었습니다. 다시 [검사]를 실행하세요";

// A file that cannot be read is judged as empty content, which never parses.
std::string readOrEmpty(const std::string& path) {
    auto r = fs::readFile(path);
    return r.isOk() ? std::move(r).value() : std::string();
}

// What the source checks need to know of a file's status.
enum class FileKind { Missing, Unusable, Ok };
FileKind kindOf(const std::string& path) {
    auto st = fs::stat(path);
    if (!st.isOk()) return FileKind::Missing;
    if (st.value().isDir || st.value().size == 0) return FileKind::Unusable;
    return FileKind::Ok;
}

// The vanilla and ESC variant folders follow the same rule: absent, a folder
// or empty is "missing"; otherwise it must parse.
Status checkSideFolder(const std::string& dir, const std::vector<std::string>& files, const std::string& missingPrefix,
                       const std::string& parsePrefix) {
    for (const auto& rel : files) {
        auto joined = safeJoin(dir, rel);
        if (!joined.isOk()) return joined.error();
        if (kindOf(joined.value()) != FileKind::Ok) return makeError(missingPrefix + rel);
        auto parsed = parseJSONCAny(readOrEmpty(joined.value()));
        if (!parsed.isOk()) return makeError(parsePrefix + rel + ": " + parsed.error().text);
    }
    return Status();
}

struct FingerprintEntry {
    std::string key;
    std::string path;
};

// One file of the controller family: its folder, the folder's name in a
// message and in the fingerprint, and its path below it.
struct FamilyFile {
    const std::string& dir;
    const char* shown;
    const char* key;
    std::string rel;
};

std::vector<FamilyFile> controllerFamily(const SourceContext& ctx) {
    std::vector<FamilyFile> out;
    out.push_back({ctx.DataDir, "data/", "data/", controllerTwin(rel::kHudPanel)});
    for (const auto& r : controllerVanillaFiles())
        out.push_back({ctx.VanillaDir, "installer_sources/vanilla/", "vanilla/", r});
    for (const auto& r : controllerPauseLayoutFiles())
        out.push_back({ctx.VariantEscDir, "variants/esc_on/data/", "esc/", r});
    return out;
}

bool exists(const std::string& path) { return fs::stat(path).isOk(); }

std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A quick-restart HUD as the source must ship it: our signature, the buttons
// in the default order. prefix names the file in the messages ("" for the
// mouse file, whose messages stay as they always were).
Status checkQuickRestartHud(const std::string& path, const std::string& prefix) {
    auto hud = parseJSONC(readOrEmpty(path));
    if (!hud.isOk()) return hud.error();
    const JSONObject* hudObj = hud.value().asObject();
    const std::string* name = stringMember(hudObj, "name");
    if (!name || *name != kQuickRestartHudSignature)
        return makeError(prefix + "quickrestarthudhd.json signature 불일치");
    // The shipped layout must already be in the default order, so that an
    // install with the default leaves the buttons where the source has them.
    if (auto s = validateRestartOrder(hudObj, RestartOrderKind::NormalToHell); !s.isOk()) {
        const std::string where = prefix.empty() ? "" : " (" + prefix + "quickrestarthudhd.json)";
        return makeError("기본 재시작 배열 오류" + where + ": " + s.text());
    }
    return Status();
}

// The controller family: absent altogether, or whole and well formed. A
// twin of a dedicated layout counts as part of it. On success ctx says what
// it carries.
Status checkControllerFamily(SourceContext& ctx) {
    ctx.Controller = false;
    ctx.ControllerLayouts.clear();
    std::vector<std::string> missing;
    bool any = false;
    for (const auto& f : controllerFamily(ctx)) {
        auto joined = safeJoin(f.dir, f.rel);
        if (!joined.isOk()) return joined.error();
        any = any || exists(joined.value());
        if (kindOf(joined.value()) != FileKind::Ok) missing.push_back(f.shown + f.rel);
    }
    std::vector<LayoutFile> twins;
    for (const auto& t : controllerLayoutTwins()) {
        auto joined = safeJoin(ctx.DataDir, t.rel);
        if (!joined.isOk()) return joined.error();
        if (exists(joined.value())) twins.push_back(t);
    }
    if (!any && twins.empty()) return Status();
    if (!missing.empty()) {
        return makeError("설치 원본에 컨트롤러 레이아웃이 일부만 있습니다. 없는 파일: " + joinedNames(missing) +
                         "\r\n컨트롤러 레이아웃은 모두 넣거나 모두 빼야 합니다");
    }
    for (const auto& f : controllerFamily(ctx)) {
        auto parsed = parseJSONCAny(readOrEmpty(safeJoin(f.dir, f.rel).value()));
        if (parsed.isOk()) continue;
        const std::string prefix = f.dir == ctx.DataDir       ? "JSON 파싱 실패 data/"
                                   : f.dir == ctx.VanillaDir ? "바닐라 JSON 파싱 실패 "
                                                             : "ESC variant JSON 파싱 실패 ";
        return makeError(prefix + f.rel + ": " + parsed.error().text);
    }
    for (const auto& t : twins) {
        const std::string path = safeJoin(ctx.DataDir, t.rel).value();
        if (kindOf(path) != FileKind::Ok) return makeError("잘못된 source 파일: data/" + t.rel);
        const std::string text = readOrEmpty(path);
        auto parsed = parseJSONCAny(text);
        if (!parsed.isOk()) return makeError("JSON 파싱 실패 data/" + t.rel + ": " + parsed.error().text);
        if (isQuickRestartHud(t.rel)) {
            if (auto s = checkQuickRestartHud(path, "controller/"); !s.isOk()) return s;
            continue;
        }
        // A twin under another name would never be recognised as ours again.
        auto doc = parseJSONC(text);
        const std::string* name = doc.isOk() ? stringMember(doc.value().asObject(), "name") : nullptr;
        if (!name || *name != t.signature) return makeError("data/" + t.rel + " signature 불일치");
    }
    ctx.Controller = true;
    ctx.ControllerLayouts = std::move(twins);
    return Status();
}

}  // namespace

std::vector<std::string> hudPanelFilesOf(const SourceContext& src) {
    std::vector<std::string> out{rel::kHudPanel};
    if (src.Controller) out.push_back(controllerTwin(rel::kHudPanel));
    return out;
}

std::vector<std::string> pauseLayoutFilesOf(const SourceContext& src) {
    std::vector<std::string> out = pauseLayoutFiles();
    if (src.Controller) out.insert(out.end(), controllerPauseLayoutFiles().begin(), controllerPauseLayoutFiles().end());
    return out;
}

std::vector<LayoutFile> withControllerTwins(const SourceContext& src, const std::vector<LayoutFile>& layouts) {
    std::vector<LayoutFile> out = layouts;
    for (const auto& twin : twinsOf(layouts)) {
        for (const auto& carried : src.ControllerLayouts)
            if (carried.rel == twin.rel) out.push_back(twin);
    }
    return out;
}

SourceContext newSourceContext(const std::string& installerDir) {
    SourceContext ctx;
    ctx.ExeDir = installerDir;
    ctx.DataDir = paths::join(installerDir, "data");
    ctx.VanillaDir = paths::join(installerDir, "installer_sources\\vanilla");
    ctx.VariantEscDir = paths::join(installerDir, "variants\\esc_on\\data");
    return ctx;
}

Status ValidateSource(SourceContext& ctx) {
    if (!fs::isDir(ctx.DataDir)) return makeError("EXE 옆 data 폴더를 찾을 수 없습니다");

    for (const auto& rel : requiredSourceFiles()) {
        auto joined = safeJoin(ctx.DataDir, rel);
        if (!joined.isOk()) return joined.error();
        switch (kindOf(joined.value())) {
            case FileKind::Missing:
                return makeError("필수 source 누락: data/" + rel);
            case FileKind::Unusable:
                return makeError("잘못된 source 파일: data/" + rel);
            case FileKind::Ok:
                break;
        }
        // Sprites are opaque; only layouts are read here.
        if (endsWith(asciiLower(rel), ".json")) {
            auto parsed = parseJSONCAny(readOrEmpty(joined.value()));
            if (!parsed.isOk()) return makeError("JSON 파싱 실패 data/" + rel + ": " + parsed.error().text);
        }
    }

    if (auto s = checkSideFolder(ctx.VanillaDir, vanillaFiles(), "runtime vanilla 누락: installer_sources/vanilla/",
                                 "바닐라 JSON 파싱 실패 ");
        !s.isOk()) {
        return s;
    }
    if (auto s = checkSideFolder(ctx.VariantEscDir, pauseLayoutFiles(), "ESC variant 누락: variants/esc_on/data/",
                                 "ESC variant JSON 파싱 실패 ");
        !s.isOk()) {
        return s;
    }

    auto hudPath = safeJoin(ctx.DataDir, rel::kQuickRestartHud);
    if (!hudPath.isOk()) return hudPath.error();
    if (auto s = checkQuickRestartHud(hudPath.value(), ""); !s.isOk()) return s;
    if (auto s = checkControllerFamily(ctx); !s.isOk()) return s;

    std::vector<SourceStamp> stamps;
    auto fp = sourceFingerprint(ctx, &stamps);
    if (!fp.isOk()) return fp.error();
    ctx.Fingerprint = fp.value();
    ctx.Stamps = std::move(stamps);
    return Status();
}

namespace {

// An installer unpacked where a link lies above it (a Downloads or Desktop
// folder that CrossOver or Proton links, a Games folder moved by a junction):
// the refusal stays, and names the folder's real path, where it works.
Status withRealInstallerPath(Status refusal, const std::string& exeDir) {
    const std::string real = realPathThroughLink(exeDir);
    if (real.empty()) return refusal;
    Error e = refusal.error();
    e.text += ". 설치기 폴더의 실제 경로: " + printable(real) +
              ". 설치기는 그 경로에서 동작합니다: 설치기를 그 폴더로 옮기거나 그곳에 압축을 풀어 실행하세요";
    return e;
}

}  // namespace

// Checks for links: the folders first, then every source file in them.
Status ValidateSourceWindows(const SourceContext& ctx) {
    for (const std::string* dir : {&ctx.DataDir, &ctx.VanillaDir, &ctx.VariantEscDir}) {
        if (auto s = ensureNoReparseExisting(*dir); !s.isOk()) return withRealInstallerPath(s, ctx.ExeDir);
    }
    const std::pair<const std::string*, std::vector<std::string>> groups[] = {
        {&ctx.DataDir, requiredSourceFiles()},
        {&ctx.VanillaDir, vanillaFiles()},
        {&ctx.VariantEscDir, pauseLayoutFiles()},
    };
    for (const auto& [dir, files] : groups) {
        for (const auto& rel : files) {
            auto joined = safeJoin(*dir, rel);
            if (!joined.isOk()) return joined.error();
            if (auto s = ensureNoReparseExisting(joined.value()); !s.isOk()) return s;
        }
    }
    if (!ctx.Controller) return Status();
    std::vector<std::pair<const std::string*, std::string>> controller;
    for (const auto& f : controllerFamily(ctx)) controller.push_back({&f.dir, f.rel});
    for (const auto& t : ctx.ControllerLayouts) controller.push_back({&ctx.DataDir, t.rel});
    for (const auto& [dir, rel] : controller) {
        auto joined = safeJoin(*dir, rel);
        if (!joined.isOk()) return joined.error();
        if (auto s = ensureNoReparseExisting(joined.value()); !s.isOk()) return s;
    }
    return Status();
}

namespace {

// The files the fingerprint covers, in key order.
Result<std::vector<FingerprintEntry>> fingerprintEntries(const SourceContext& ctx) {
    std::vector<FingerprintEntry> entries;
    const struct {
        const std::string& dir;
        const char* keyPrefix;
        std::vector<std::string> files;
    } groups[] = {
        {ctx.DataDir, "data/", requiredSourceFiles()},
        {ctx.VanillaDir, "vanilla/", vanillaFiles()},
        {ctx.VariantEscDir, "esc/", pauseLayoutFiles()},
    };
    for (const auto& g : groups) {
        for (const auto& rel : g.files) {
            auto joined = safeJoin(g.dir, rel);
            if (!joined.isOk()) return joined.error();
            entries.push_back({g.keyPrefix + rel, joined.value()});
        }
    }
    // The controller files count by what lies in the source now, so that one
    // added or taken away since the inspection changes the value too. A
    // source without any has the value it always had.
    std::vector<std::pair<std::string, std::string>> controller;
    for (const auto& f : controllerFamily(ctx)) controller.push_back({f.key + f.rel, safeJoin(f.dir, f.rel).value()});
    for (const auto& t : controllerLayoutTwins())
        controller.push_back({"data/" + t.rel, safeJoin(ctx.DataDir, t.rel).value()});
    for (auto& [key, path] : controller) {
        auto st = fs::stat(path);
        if (st.isOk() && !st.value().isDir) entries.push_back({key, path});
    }
    std::sort(entries.begin(), entries.end(),
              [](const FingerprintEntry& a, const FingerprintEntry& b) { return a.key < b.key; });
    return entries;
}

}  // namespace

Result<std::string> sourceFingerprint(const SourceContext& ctx, std::vector<SourceStamp>* stamps) {
    auto listed = fingerprintEntries(ctx);
    if (!listed.isOk()) return listed.error();
    const std::vector<FingerprintEntry>& entries = listed.value();

    // Each key goes in front of its content with a zero byte between, so
    // swapping two files' contents changes the digest.
    Sha256 digest;
    static const std::string zero(1, '\0');
    bool stamped = stamps != nullptr;
    if (stamps) stamps->clear();
    for (const auto& e : entries) {
        // Stamped before the read: a change while it is read moves the time on.
        if (stamped) {
            auto st = fs::stat(e.path);
            if (st.isOk() && !st.value().isReparse && !st.value().isDir)
                stamps->push_back({e.path, st.value().size, st.value().lastWrite});
            else
                stamped = false;
        }
        auto content = fs::readFile(e.path);
        if (!content.isOk()) return content.error();
        digest.update(e.key);
        digest.update(zero);
        digest.update(content.value());
        digest.update(zero);
    }
    if (stamps && !stamped) stamps->clear();
    return digest.hexDigest();
}

namespace {

// Whether the fingerprint still covers exactly the stamped files (a
// controller file added or taken away since changes the set) and every one
// still stands as it was stamped.
bool stampsHold(const SourceContext& ctx, const std::vector<SourceStamp>& stamps) {
    if (stamps.empty()) return false;
    auto entries = fingerprintEntries(ctx);
    if (!entries.isOk() || entries.value().size() != stamps.size()) return false;
    for (size_t i = 0; i < stamps.size(); ++i)
        if (entries.value()[i].path != stamps[i].path) return false;
    for (const auto& s : stamps) {
        auto st = fs::stat(s.path);
        if (!st.isOk() || st.value().isReparse || st.value().isDir) return false;
        if (st.value().size != s.size || st.value().lastWrite != s.lastWrite) return false;
    }
    return true;
}

}  // namespace

Status RecheckSource(const std::string& expectedFingerprint, const SourceContext& ctx) {
    // The stamps prove only the fingerprint they were taken with.
    if (!expectedFingerprint.empty() && expectedFingerprint == ctx.Fingerprint && stampsHold(ctx, ctx.Stamps))
        return Status();
    auto fp = sourceFingerprint(ctx);
    if (!fp.isOk()) {
        // A source that no longer reads is no longer the one inspected either.
        Error e = fp.error();
        e.kind = ErrorKind::SourceChanged;
        return e;
    }
    if (fp.value() != expectedFingerprint) return makeError(kRecheckChanged, ErrorKind::SourceChanged);
    return Status();
}

}  // namespace d2r
