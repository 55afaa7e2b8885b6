// A restore across a change of ESC instant leave, and a restore with a damaged
// state file, through the real install transaction on the demo install source.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "base/paths.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/json/jsonc.h"
#include "installer/places/source.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_validate.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "tests/esc_edits.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::restoreVia;
using testscene::restoreInto;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testscene::kEscOff;
using testscene::kEscOn;
using testscene::Listing;

// Another mod's folder (its own pause layouts) as the target of the demo
// install source, below folders with Korean names.
struct Target : testscene::Scene {
    Target() : Scene("restore-esc", "다른모드") {}
    // The newest backup, the one the last install or restore made.
    std::string newest() const {
        auto l = ListBackups(installerDir, dataRoot, TargetModeKind::Mod);
        return l.isOk() && !l.value().empty() ? l.value().front() : "";
    }
    size_t backupCount() const { return ListBackups(installerDir, dataRoot, TargetModeKind::Mod).value().size(); }
    InstallerState recordedState(const std::string& backup) const {
        return *validateManifest(backup, dataRoot, TargetModeKind::Mod).value().InstallerStateBefore;
    }
};

// ESC off gives backup A (no pause layouts in it), ESC on gives backup B.
struct EscHistory : Target {
    Listing original;
    std::string a, b;
    EscHistory() {
        original = files();
        EXPECT_FALSE(install(kEscOff).err.failed());
        a = newest();
        EXPECT_FALSE(install(kEscOn).err.failed());
        b = newest();
    }
};

// Files and state agree: the pause layouts are the original bytes exactly when
// the state says ESC is off, and what the state owns when it says on.
void expectAgreement(const Target& t, const Listing& original) {
    auto state = LoadState(t.installerDir, t.dataRoot);
    ASSERT_TRUE(state.isOk()) << state.error().text;
    for (const auto& rel : pauseLayoutFiles()) {
        const std::string shown = paths::clean(rel);
        auto now = t.files();
        if (state.value().EscActive) {
            EXPECT_EQ(now[shown], state.value().EscOwnedHash.at(rel)) << rel;
        } else {
            EXPECT_EQ(now[shown], original.at(shown)) << rel;
        }
    }
}

}  // namespace

TEST(RestoreAcrossEsc, RestoreBackupFromBeforeEsc_PauseLayoutsOriginalAndStateOff) {
    EscHistory h;
    const Listing afterEsc = h.files();
    const std::string stateOn = h.stateText();
    ASSERT_NE(afterEsc.at("global\\ui\\layouts\\pauselayouthd.json"),
              h.original.at("global\\ui\\layouts\\pauselayouthd.json"));

    ASSERT_FALSE(restoreInto(h.installerDir, h.a, h.dataRoot).failed());
    EXPECT_EQ(h.files(), h.original);
    EXPECT_EQ(h.stateText(), encodeState(h.recordedState(h.a)));
    EXPECT_FALSE(LoadState(h.installerDir, h.dataRoot).value().EscActive);
    expectAgreement(h, h.original);

    // The "BeforeRestore" backup holds the pause layouts it changed, so the
    // restore can be undone whole: ESC on again, files and state as before.
    const std::string undo = h.newest();
    auto m = validateManifest(undo, h.dataRoot, TargetModeKind::Mod).value();
    EXPECT_EQ(m.Entries.size(), 20u);
    ASSERT_FALSE(restoreInto(h.installerDir, undo, h.dataRoot).failed());
    EXPECT_EQ(h.files(), afterEsc);
    EXPECT_EQ(h.stateText(), stateOn);
    expectAgreement(h, h.original);

    // And turning ESC off by an install still works from there.
    ASSERT_FALSE(h.install(kEscOff).err.failed());
    expectAgreement(h, h.original);
}

TEST(RestoreAcrossEsc, RestoreBThenA_EachStepInAgreement) {
    EscHistory h;
    ASSERT_FALSE(restoreInto(h.installerDir, h.b, h.dataRoot).failed());
    EXPECT_EQ(h.stateText(), encodeState(h.recordedState(h.b)));
    expectAgreement(h, h.original);
    ASSERT_FALSE(restoreInto(h.installerDir, h.a, h.dataRoot).failed());
    EXPECT_EQ(h.files(), h.original);
    EXPECT_EQ(h.stateText(), encodeState(h.recordedState(h.a)));
    expectAgreement(h, h.original);
    // ESC on again records the real originals as its baselines.
    ASSERT_FALSE(h.install(kEscOn).err.failed());
    ASSERT_FALSE(h.install(kEscOff).err.failed());
    expectAgreement(h, h.original);
    EXPECT_EQ(h.files().at("global\\ui\\layouts\\pauselayouthd.json"),
              h.original.at("global\\ui\\layouts\\pauselayouthd.json"));
}

// A pause layout changed by something else since ESC went on: the restore
// refuses before any change and names the newer backup to restore first;
// following that advice gets there without losing anything.
TEST(RestoreAcrossEsc, PauseLayoutChangedElsewhere_RefusedNamingNewerBackup) {
    EscHistory h;
    const std::string pause = h.at("global/ui/layouts/pauselayoutgardenhd.json");
    const std::string foreign = "{\"name\": \"PauseLayoutGarden\", \"otherMod\": true}\n";
    writeBytes(pause, foreign);
    const Listing before = treeListing(h.dir.path());
    const size_t backups = h.backupCount();

    auto st = restoreInto(h.installerDir, h.a, h.dataRoot);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(),
              "선택한 백업으로 복구하면 설치기 상태와 일시정지 레이아웃이 어긋나 복구하지 않았습니다: "
              "global/ui/layouts/pauselayoutgardenhd.json가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다\n"
              "먼저 더 최근 백업 " + paths::baseName(h.b) + "을 복구한 뒤 이 백업을 다시 복구하세요");
    EXPECT_EQ(treeListing(h.dir.path()), before);
    EXPECT_EQ(h.backupCount(), backups);

    auto first = restoreInto(h.installerDir, h.b, h.dataRoot);
    ASSERT_FALSE(first.failed()) << first.text();
    auto then = restoreInto(h.installerDir, h.a, h.dataRoot);
    ASSERT_FALSE(then.failed()) << then.text();
    EXPECT_EQ(h.files(), h.original);
    expectAgreement(h, h.original);
    // The other program's change is kept in the backup the first of them made.
    bool kept = false;
    const auto all = ListBackups(h.installerDir, h.dataRoot, TargetModeKind::Mod);
    ASSERT_TRUE(all.isOk());
    for (const auto& folder : all.value())
        kept = kept || readBytes(folder + "\\files\\global\\ui\\layouts\\pauselayoutgardenhd.json") == foreign;
    EXPECT_TRUE(kept);
}

TEST(RestoreAcrossEsc, NoNewerBackupHoldsPauseLayouts_RefusalExplains) {
    EscHistory h;
    writeBytes(h.at("global/ui/layouts/pauselayouthd.json"), "{\"edited\": true}\n");
    (void)fs::removeFile(h.b + "\\BACKUP_COMPLETE.txt");
    const Listing before = treeListing(h.dir.path());
    auto st = restoreInto(h.installerDir, h.a, h.dataRoot);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(),
              "선택한 백업으로 복구하면 설치기 상태와 일시정지 레이아웃이 어긋나 복구하지 않았습니다: "
              "global/ui/layouts/pauselayouthd.json가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다\n"
              "일시정지 레이아웃을 담은 더 최근 백업이 없습니다. 이 파일을 바꾼 모드나 프로그램의 변경을 되돌린 뒤 "
              "다시 시도하세요");
    EXPECT_EQ(treeListing(h.dir.path()), before);
}

// A backup whose state says ESC is active but which does not hold the pause
// layouts (made by hand or by an older installer) is restored only while the
// files hold what that state says was written.
TEST(RestoreAcrossEsc, EscActiveBackupWithoutPauseLayouts_OnlyWhenFilesAgree) {
    EscHistory h;
    // The other order, so that the install changes files and backs them up;
    // its backup records ESC active.
    ASSERT_FALSE(h.install(Options{true, true, true, RestartOrderKind::HellToNormal}).err.failed());
    const std::string c = h.newest();
    auto m = validateManifest(c, h.dataRoot, TargetModeKind::Mod).value();
    ASSERT_TRUE(m.InstallerStateBefore->EscActive);
    std::erase_if(m.Entries, [](const ManifestEntry& e) {
        return e.Path == rel::kPauseLayout || e.Path == rel::kPauseLayoutGarden;
    });
    writeBytes(c + "\\manifest.json", encodeManifest(m));
    ASSERT_TRUE(validateManifest(c, h.dataRoot, TargetModeKind::Mod).isOk());

    const std::string pause = h.at(rel::kPauseLayout);
    const std::string owned = readBytes(pause);
    writeBytes(pause, "{\"edited\": true}\n");
    auto st = restoreInto(h.installerDir, c, h.dataRoot);
    ASSERT_TRUE(st.failed());
    EXPECT_NE(st.text().find("global/ui/layouts/pauselayouthd.json가 선택한 백업의 ESC 즉시 리방 기록과 다릅니다"),
              std::string::npos)
        << st.text();
    writeBytes(pause, owned);
    ASSERT_FALSE(restoreInto(h.installerDir, c, h.dataRoot).failed());
    expectAgreement(h, h.original);
}

// A state file that does not read as a state: an install refuses and says how
// to get out; a restore of a verified backup proceeds and repairs it.
TEST(RestoreDamagedState, InstallRefusesWithWayOut_RestoreRepairs) {
    for (const std::string& damage : {std::string("{\"version\": 1,"), std::string("{\"escActive\": \"yes\"}")}) {
        SCOPED_TRACE(damage);
        Target t;
        ASSERT_FALSE(t.install(kEscOff).err.failed());
        const std::string chosen = t.newest();
        const Listing installed = t.files();
        writeBytes(statePath(t.installerDir, t.dataRoot), damage);

        auto r = t.install(kEscOn);
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text().rfind("설치기 상태 파일 손상: ", 0), 0u) << r.err.text();
        const std::string hint = "\r\n[선택 백업 복구]로 검증된 백업을 복구하면 설치기 상태도 함께 복구됩니다";
        EXPECT_EQ(r.err.text().substr(r.err.text().size() - hint.size()), hint);
        EXPECT_EQ(t.files(), installed);

        auto restored = restoreVia(t.installerDir, chosen, t.modDir);
        ASSERT_FALSE(restored.err.failed()) << restored.err.text();
        EXPECT_EQ(t.stateText(), encodeState(t.recordedState(chosen)));
        // The "BeforeRestore" backup records no state: the member is left out.
        const std::string undo = t.newest();
        EXPECT_NE(undo, chosen);
        EXPECT_EQ(readBytes(undo + "\\manifest.json").find("installerStateBefore"), std::string::npos);
        auto m = validateManifest(undo, t.dataRoot, TargetModeKind::Mod);
        ASSERT_TRUE(m.isOk()) << m.error().text;
        EXPECT_FALSE(m.value().InstallerStateBefore);
        // And it restores like any other, leaving the (now sound) state alone.
        const std::string repaired = t.stateText();
        ASSERT_FALSE(restoreInto(t.installerDir, undo, t.dataRoot).failed());
        EXPECT_EQ(t.files(), installed);
        EXPECT_EQ(t.stateText(), repaired);
        ASSERT_FALSE(t.install(kEscOn).err.failed());
    }
}

// The first pause layout, as ESC wrote it, edited by another tool.
void editPause(EscHistory& h, escedits::Edit edit) {
    const std::string pause = h.at(rel::kPauseLayout);
    writeBytes(pause, escedits::edited(edit, readBytes(pause), ""));
}

// A damaged state file and a backup from before ESC came on (it holds no pause
// layouts): while a pause layout still carries the ESC change, restoring that
// backup would leave the change beside a state that says ESC is off, with the
// originals only in a newer backup. The restore refuses before any change and
// names that backup; following the advice gets there. Layouts that no longer
// carry the change go ahead as before.
TEST(RestoreDamagedState, BackupWithoutPauseLayouts_RefusedWhileTheyCarryEsc) {
    struct Case {
        const char* name;
        std::function<void(EscHistory&)> layouts;  // what the pause layouts hold then
        bool refused;
    };
    const Case cases[] = {
        {"ESC output as written", [](EscHistory&) {}, true},
        {"ESC output, another member changed by another mod",
         [](EscHistory& h) {
             const std::string pause = h.at(rel::kPauseLayout);
             JSONValue doc = parseJSONC(readBytes(pause)).value();
             (*doc.asObject())["otherMod"] = JSONValue(true);
             writeBytes(pause, marshalJSON(doc).value());
         },
         true},
        // One member of ours is enough for the originals to matter.
        {"ESC output, another child appended into ours",
         [](EscHistory& h) { editPause(h, escedits::Edit::ChildAppended); }, true},
        {"ESC output, our timer changed, our fields still there",
         [](EscHistory& h) { editPause(h, escedits::Edit::IntervalChanged); }, true},
        {"ESC turned off by an install", [](EscHistory& h) { ASSERT_FALSE(h.install(kEscOff).err.failed()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EscHistory h;
        c.layouts(h);
        const std::string newest = h.newest();
        writeBytes(statePath(h.installerDir, h.dataRoot), "{\"version\": 1,");
        const Listing everything = treeListing(h.dir.path());
        const size_t backups = h.backupCount();

        auto st = restoreInto(h.installerDir, h.a, h.dataRoot);
        if (!c.refused) {
            ASSERT_FALSE(st.failed()) << st.text();
            EXPECT_EQ(h.files(), h.original);
            EXPECT_EQ(h.stateText(), encodeState(h.recordedState(h.a)));
            continue;
        }
        ASSERT_TRUE(st.failed());
        EXPECT_EQ(st.text(), "선택한 백업으로 복구하면 설치기 상태와 일시정지 레이아웃이 어긋나 복구하지 않았습니다: "
                             "설치기 상태 파일이 손상되었고 " + std::string(rel::kPauseLayout) +
                                 "에 ESC 즉시 리방 변경이 남아 있습니다\n먼저 더 최근 백업 " + paths::baseName(newest) +
                                 "을 복구한 뒤 이 백업을 다시 복구하세요");
        EXPECT_EQ(treeListing(h.dir.path()), everything);
        EXPECT_EQ(h.backupCount(), backups);

        ASSERT_FALSE(restoreInto(h.installerDir, newest, h.dataRoot).failed());
        auto then = restoreInto(h.installerDir, h.a, h.dataRoot);
        ASSERT_FALSE(then.failed()) << then.text();
        EXPECT_EQ(h.files(), h.original);
        expectAgreement(h, h.original);
    }
}
