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
    return Status::ok();
}

struct FingerprintEntry {
    std::string key;
    std::string path;
};

}  // namespace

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
    auto hud = parseJSONC(readOrEmpty(hudPath.value()));
    if (!hud.isOk()) return hud.error();
    const JSONObject* hudObj = hud.value().asObject();
    const std::string* name = stringMember(hudObj, "name");
    if (!name || *name != kQuickRestartHudSignature) return makeError("quickrestarthudhd.json signature 불일치");

    // The shipped layout must already be in the default order, so that an
    // install with the default leaves the buttons where the source has them.
    if (auto s = validateRestartOrder(hudObj, RestartOrderKind::NormalToHell); !s.isOk()) {
        return makeError("기본 재시작 배열 오류: " + s.text());
    }

    std::vector<SourceStamp> stamps;
    auto fp = sourceFingerprint(ctx, &stamps);
    if (!fp.isOk()) return fp.error();
    ctx.Fingerprint = fp.value();
    ctx.Stamps = std::move(stamps);
    return Status::ok();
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
    return Status::ok();
}

Result<std::string> sourceFingerprint(const SourceContext& ctx, std::vector<SourceStamp>* stamps) {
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
    std::sort(entries.begin(), entries.end(),
              [](const FingerprintEntry& a, const FingerprintEntry& b) { return a.key < b.key; });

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

// Whether every file still stands as it was stamped.
bool stampsHold(const std::vector<SourceStamp>& stamps) {
    if (stamps.empty()) return false;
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
    if (!expectedFingerprint.empty() && expectedFingerprint == ctx.Fingerprint && stampsHold(ctx.Stamps))
        return Status::ok();
    auto fp = sourceFingerprint(ctx);
    if (!fp.isOk()) {
        // A source that no longer reads is no longer the one inspected either.
        Error e = fp.error();
        e.kind = ErrorKind::SourceChanged;
        return e;
    }
    if (fp.value() != expectedFingerprint) return makeError(kRecheckChanged, ErrorKind::SourceChanged);
    return Status::ok();
}

}  // namespace d2r
