// The scene most installer tests play in: the demo install source as an
// installer's folder, another mod's folder as the target, both below folders
// with Korean names; and the views of them that the tests compare.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/actions/status.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/source.h"
#include "installer/places/target.h"
#include "installer/store/backup_layout.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "tests/test_support.h"

namespace testscene {

using Listing = std::map<std::string, std::string>;

using testsupport::demoSourceDir;
using testsupport::otherModDataDir;

// The window's starting options (exit and restart buttons on, normal order),
// with ESC instant leave off or on.
inline const d2r::Options kEscOff{false, true, true, d2r::RestartOrderKind::NormalToHell};
inline const d2r::Options kEscOn{true, true, true, d2r::RestartOrderKind::NormalToHell};

// The files of a tree listing. Folders are left out: a write makes its
// folders, and a delete or a restore leaves them.
inline Listing filesOf(const Listing& listing) {
    Listing out;
    for (const auto& [rel, hash] : listing) {
        if (hash != "<dir>") out.emplace(rel, hash);
    }
    return out;
}

// The files below root.
inline Listing filesBelow(const std::string& root) { return filesOf(testsupport::treeListing(root)); }

// Lays out a copy of the other mod in modDir, its archive folder named after
// modDir ("<name>.mpq\data"), as a player's mod folder looks; gives that data folder.
inline std::string layOutOtherMod(const std::string& modDir) {
    const std::string data = modDir + "\\" + d2r::paths::baseName(modDir) + ".mpq\\data";
    testsupport::copyTree(otherModDataDir(), data);
    return data;
}

// The failure logs in an installer's folder (any name that holds
// "_INSTALL_FAILED.log", so that no stray one is missed), as full paths.
inline std::vector<std::string> failureLogs(const std::string& installerDir) {
    std::vector<std::string> out;
    auto listed = d2r::fs::listDir(installerDir);
    if (!listed.isOk()) return out;
    for (const auto& e : listed.value()) {
        if (e.name.find("_INSTALL_FAILED.log") != std::string::npos) out.push_back(installerDir + "\\" + e.name);
    }
    return out;
}

// The lines of a failure log's text, each ended by CR LF.
inline std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

// Copies the demo install source into dir, as an installer's folder, and
// inspects it; its context. controller: the demo source as it ships, with
// its controller layouts.
inline d2r::SourceContext inspectedDemoSource(const std::string& dir, bool controller = false) {
    testsupport::copyTree(controller ? testsupport::demoControllerSourceDir() : demoSourceDir(), dir);
    d2r::SourceContext src = d2r::newSourceContext(dir);
    auto st = d2r::ValidateSource(src);
    EXPECT_FALSE(st.failed()) << st.text();
    return src;
}

// The actions as the window and the command line start them: the player's
// target text resolved once, a text that does not resolve failing the action.
inline d2r::workResult installVia(const std::string& installerDir, const std::string& fingerprint,
                                  const std::string& target, bool firstInstall, const d2r::SourceContext& src,
                                  const d2r::Options& o, d2r::ConfirmFn confirm, d2r::PreviewFn preview = {}) {
    auto session = d2r::TargetSession::resolve(target, firstInstall);
    if (!session.isOk()) return d2r::failedResult(d2r::Action::Install, session.error());
    return d2r::performInstall(
        {installerDir, fingerprint, src, o, std::move(session).value(), std::move(confirm), std::move(preview), {}});
}

inline d2r::workResult dryRunVia(const std::string& installerDir, const std::string& fingerprint,
                                 const std::string& target, bool firstInstall, const d2r::SourceContext& src,
                                 const d2r::Options& o) {
    auto session = d2r::TargetSession::resolve(target, firstInstall);
    if (!session.isOk()) return d2r::failedResult(d2r::Action::DryRun, session.error());
    return d2r::performDryRun({installerDir, fingerprint, src, o, std::move(session).value(), {}, {}, {}});
}

inline d2r::workResult uninstallVia(const std::string& installerDir, const std::string& fingerprint,
                                    const std::string& target, const d2r::SourceContext& src, d2r::ConfirmFn confirm,
                                    d2r::PreviewFn preview = {}) {
    auto session = d2r::TargetSession::resolve(target, false);
    if (!session.isOk()) return d2r::failedResult(d2r::Action::Uninstall, session.error());
    return d2r::performUninstall(
        {installerDir, fingerprint, src, std::move(session).value(), std::move(confirm), std::move(preview), {}});
}

inline d2r::workResult restoreVia(const std::string& installerDir, const std::string& backup,
                                  const std::string& target) {
    auto session = d2r::TargetSession::resolve(target, false);
    if (!session.isOk()) return d2r::failedResult(d2r::Action::Restore, session.error());
    return d2r::performRestore({installerDir, backup, std::move(session).value()});
}

// The player's restore of backup into target, for the tests that look at the
// target afterwards: its failure, if any.
inline d2r::Status restoreInto(const std::string& installerDir, const std::string& backup,
                               const std::string& target) {
    return restoreVia(installerDir, backup, target).err;
}

inline d2r::StatusOutcome statusVia(const std::string& installerDir, const std::string& target) {
    auto session = d2r::TargetSession::resolve(target, false);
    if (!session.isOk()) {
        d2r::StatusOutcome refused;
        refused.result = d2r::failedResult(d2r::Action::Status, session.error());
        return refused;
    }
    return d2r::performStatus({installerDir, std::move(session).value()});
}

// The install through the whole transaction, from installerDir into target,
// the question answered with answer.
inline d2r::workResult installFrom(const std::string& installerDir, const d2r::SourceContext& src,
                                   const std::string& target, const d2r::Options& o, bool answer = true) {
    return installVia(installerDir, src.Fingerprint, target, false, src, o,
                      [answer](const std::string&) { return answer; });
}

// The demo install source, inspected, in "<tag>\설치기", and the other mod
// as the target in "<tag>\게임\mods\<modName>".
struct Scene {
    testsupport::TempDir dir;
    std::string installerDir;
    std::string modDir;
    std::string dataRoot;  // the target as the installer resolves it
    d2r::SourceContext src;

    explicit Scene(const std::string& tag, const std::string& modName = "OtherMod", bool controller = false)
        : dir(tag), installerDir(dir / "설치기"), modDir(dir / ("게임\\mods\\" + modName)) {
        src = inspectedDemoSource(installerDir, controller);
        layOutOtherMod(modDir);
        dataRoot = d2r::ResolveTarget(modDir, false).value().DataRoot;
    }
    d2r::workResult install(const d2r::Options& o, bool answer = true) const {
        return installFrom(installerDir, src, modDir, o, answer);
    }
    Listing target() const { return testsupport::treeListing(dataRoot); }
    Listing files() const { return filesBelow(dataRoot); }
    std::string at(const std::string& rel) const { return d2r::safeJoin(dataRoot, rel).value(); }
    std::string stateText() const { return testsupport::readBytes(d2r::statePath(installerDir, dataRoot)); }
    std::vector<std::string> logs() const { return failureLogs(installerDir); }
};

// An installer folder ("인스톨러") and a target data root side by side in one
// temporary folder, for the tests that lay out the target file by file.
struct FileScene {
    testsupport::TempDir dir;
    std::string installerDir;
    std::string dataRoot;

    explicit FileScene(const std::string& tag)
        : dir(tag), installerDir(dir / "인스톨러"), dataRoot(dir / "모드\\모드.mpq\\data") {
        testsupport::makeDirs(installerDir);
    }
    std::string at(const std::string& rel) const { return d2r::safeJoin(dataRoot, rel).value(); }
    std::string stateText() const { return testsupport::readBytes(d2r::statePath(installerDir, dataRoot)); }
};

// Rewrites a backup's manifest.json through a change to its parsed tree.
inline void editManifest(const std::string& folder, const std::function<void(d2r::JSONObject&)>& edit) {
    const std::string path = d2r::backupManifestPath(folder);
    auto parsed = d2r::parseJSONStrict(testsupport::readBytes(path));
    ASSERT_TRUE(parsed.isOk());
    d2r::JSONValue v = parsed.value();
    edit(*v.asObject());
    auto text = d2r::marshalJSON(v);
    ASSERT_TRUE(text.isOk());
    testsupport::writeBytes(path, text.value());
}

}  // namespace testscene
