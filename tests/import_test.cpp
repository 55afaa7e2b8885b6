// Bringing over an older installer folder's records, through the real install
// transaction on the demo install source: a newer release unpacked into a
// new folder must be able to turn ESC off and restore what the old one made.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/paths.h"
#include "installer/backup.h"
#include "installer/backup_validate.h"
#include "installer/contract.h"
#include "installer/import.h"
#include "installer/install.h"
#include "installer/restore.h"
#include "installer/safe_join.h"
#include "installer/source.h"
#include "installer/state.h"
#include "installer/target.h"
#include "platform/fs.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testscene::kEscOff;
using testscene::kEscOn;
using testscene::Listing;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// One copy of the installer with the demo install source, in its own folder.
struct Installer {
    std::string dir;
    SourceContext src;
    explicit Installer(std::string folder) : dir(std::move(folder)), src(testscene::inspectedDemoSource(dir)) {}
    workResult install(const std::string& modDir, const Options& o) const {
        return testscene::installFrom(dir, src, modDir, o);
    }
    std::vector<std::string> backups() const {
        auto l = ListBackups(dir, "", "");
        return l.isOk() ? l.value() : std::vector<std::string>{};
    }
};

// An older and a newer installer folder, and mods whose pause layouts are a
// real base mod's (from the layout corpus when present), below Korean names.
struct TwoFolders {
    testsupport::TempDir tmp{"import"};
    Installer older{tmp / "옛 설치기"};
    Installer newer{tmp / "새 설치기"};

    // A copy of the demo mod named name; its data root.
    std::string addMod(const std::string& name) const {
        const std::string modDir = tmp / ("게임\\mods\\" + name);
        testscene::layOutOtherMod(modDir);
        const std::string data = ResolveTarget(modDir, false).value().DataRoot;
        const std::string pause = testsupport::corpusFile("d2r-reimagined-mod__pauselayouthd.json");
        if (!pause.empty()) writeBytes(data + "\\global\\ui\\layouts\\pauselayouthd.json", pause);
        return data;
    }
    static std::string modDirOf(const std::string& dataRoot) { return paths::dirName(paths::dirName(dataRoot)); }
};

Listing pauseFiles(const std::string& dataRoot) {
    Listing out;
    for (const auto& rel : pauseLayoutFiles()) out[rel] = readBytes(safeJoin(dataRoot, rel).value());
    return out;
}

}  // namespace

// The player unpacks the next release into a new folder: after the import it
// turns ESC off and gets the original pause layouts back byte for byte, and
// the old folder's backups list and restore here. The old folder is not
// changed.
TEST(Import, ThenEscOffFromTheNewFolder_OriginalBytesBack) {
    TwoFolders f;
    const std::string data = f.addMod("다른모드");
    const std::string mod = TwoFolders::modDirOf(data);
    const Listing original = pauseFiles(data);
    const Listing originalTree = treeListing(data);
    ASSERT_FALSE(f.older.install(mod, kEscOn).err);
    ASSERT_NE(pauseFiles(data), original);
    const auto olderBackups = f.older.backups();
    ASSERT_EQ(olderBackups.size(), 1u);
    const Listing olderTree = treeListing(f.older.dir);

    workResult r = performImport(f.newer.dir, "  " + f.older.dir + "  ");
    ASSERT_FALSE(r.err) << r.err.text();
    EXPECT_EQ(r.kind, kKindImport);
    const std::string key = paths::baseName(paths::dirName(statePath(f.older.dir, data)));
    const std::string backupName = paths::baseName(olderBackups[0]);
    EXPECT_EQ(r.msg, "이전 설치기 기록 가져오기가 완료되었습니다.\r\n가져온 폴더: " + f.older.dir +
                         "\r\n상태 파일 1개, 백업 1개를 가져왔습니다.\r\n가져옴: 상태 파일 " + key + " (대상 " + data +
                         ")\r\n가져옴: 백업 " + backupName);
    EXPECT_EQ(treeListing(f.older.dir), olderTree);
    EXPECT_EQ(readBytes(statePath(f.newer.dir, data)), readBytes(statePath(f.older.dir, data)));
    const auto newerBackups = f.newer.backups();
    ASSERT_EQ(newerBackups.size(), 1u);
    EXPECT_EQ(paths::baseName(newerBackups[0]), backupName);
    EXPECT_EQ(treeListing(newerBackups[0]), treeListing(olderBackups[0]));

    workResult off = f.newer.install(mod, kEscOff);
    ASSERT_FALSE(off.err) << off.err.text();
    EXPECT_FALSE(contains(off.msg, "주의:")) << off.msg;
    EXPECT_EQ(pauseFiles(data), original);

    // The imported backup restores from here: back to the target before any install.
    auto restored = performRestore(f.newer.dir, newerBackups[0], mod);
    ASSERT_FALSE(restored.err) << restored.err.text();
    EXPECT_EQ(pauseFiles(data), original);
    for (const auto& [rel, hash] : originalTree) {
        if (hash != "<dir>") {
            EXPECT_EQ(treeListing(data).at(rel), hash) << rel;
        }
    }
}

// A damaged state and a tampered backup in the older folder are named and
// skipped; everything else comes over. What this folder already holds is
// skipped with the reason, and a second import brings nothing new.
TEST(Import, DamagedStateAndTamperedBackup_NamedAndTheRestImported) {
    TwoFolders f;
    const std::string good = f.addMod("좋은모드");
    const std::string damaged = f.addMod("망가진모드");
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(good), kEscOn).err);
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(damaged), kEscOn).err);
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(good), kEscOn).err);
    auto olderBackups = f.older.backups();  // newest first
    ASSERT_EQ(olderBackups.size(), 3u);
    // The second backup of the good mod (the newest) has one copy changed.
    const std::string tampered = olderBackups[0];
    writeBytes(tampered + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{}");
    writeBytes(statePath(f.older.dir, damaged), "{\"version\": 1,");
    const std::string damagedKey = paths::baseName(paths::dirName(statePath(f.older.dir, damaged)));
    const std::string goodKey = paths::baseName(paths::dirName(statePath(f.older.dir, good)));
    const Listing olderTree = treeListing(f.older.dir);

    // This folder already works on the good mod's target: its state stays.
    const std::string ownState = "{\"mine\": true}";
    writeBytes(statePath(f.newer.dir, good), ownState);

    auto report = ImportInstallerRecords(f.newer.dir, f.older.dir);
    ASSERT_TRUE(report.isOk()) << report.error().text;
    EXPECT_FALSE(report.value().anyFailed());
    const std::string text = importReportText(f.older.dir, report.value());
    EXPECT_TRUE(contains(text, "\r\n상태 파일 0개, 백업 2개를 가져왔습니다.")) << text;
    EXPECT_TRUE(contains(text, "\r\n검증 실패로 건너뜀: 상태 파일 " + damagedKey + ": 설치기 상태 파일 손상: ")) << text;
    EXPECT_TRUE(contains(text, "\r\n검증 실패로 건너뜀: 백업 " + paths::baseName(tampered) +
                                   ": backup 파일 검증 실패: global/ui/layouts/hudpanelhd.json"))
        << text;
    EXPECT_TRUE(contains(text, "\r\n건너뜀: 상태 파일 " + goodKey + " (대상 " + good +
                                   "): 이 설치기에 이 대상의 상태 파일이 이미 있습니다"))
        << text;
    EXPECT_EQ(readBytes(statePath(f.newer.dir, good)), ownState);
    EXPECT_FALSE(testsupport::pathExists(statePath(f.newer.dir, damaged)));
    EXPECT_EQ(treeListing(f.older.dir), olderTree);
    const auto newerBackups = f.newer.backups();
    ASSERT_EQ(newerBackups.size(), 2u);
    EXPECT_EQ(paths::baseName(newerBackups[0]), paths::baseName(olderBackups[1]));
    EXPECT_EQ(paths::baseName(newerBackups[1]), paths::baseName(olderBackups[2]));
    // Nothing half copied stays beside them.
    EXPECT_EQ(fs::listDir(f.newer.dir + "\\backups").value().size(), 2u);

    auto again = ImportInstallerRecords(f.newer.dir, f.older.dir);
    ASSERT_TRUE(again.isOk());
    for (const auto& item : again.value().items) {
        SCOPED_TRACE(item.name);
        EXPECT_NE(item.outcome, ImportItem::Imported);
        if (item.kind == ImportItem::Backup && item.outcome == ImportItem::AlreadyHere) {
            EXPECT_EQ(item.why, "이 설치기에 같은 백업이 이미 있습니다");
        }
    }
    EXPECT_EQ(f.newer.backups().size(), 2u);
}

// A restore reads only what the manifest names, but the import copies the
// backup whole: a link anywhere in it, even where nothing reads, keeps it out.
TEST(Import, LinkAnywhereInAnOlderBackup_SkippedAndNothingCopied) {
    TwoFolders f;
    const std::string data = f.addMod("링크모드");
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(data), kEscOn).err);
    auto olderBackups = f.older.backups();
    ASSERT_EQ(olderBackups.size(), 1u);
    const std::string elsewhere = f.tmp / "다른 곳";
    writeBytes(elsewhere + "\\note.txt", "elsewhere");
    const std::string link = olderBackups[0] + "\\files\\딴 폴더";
    ASSERT_TRUE(testsupport::makeUnixSymlink(elsewhere, link));
    const Listing olderTree = treeListing(f.older.dir);

    auto report = ImportInstallerRecords(f.newer.dir, f.older.dir);
    ASSERT_TRUE(report.isOk()) << report.error().text;
    const std::string text = importReportText(f.older.dir, report.value());
    EXPECT_TRUE(contains(text, "\r\n검증 실패로 건너뜀: 백업 " + paths::baseName(olderBackups[0]) +
                                   ": backup 폴더에 junction/symlink/reparse 항목이 있습니다: " + link))
        << text;
    EXPECT_TRUE(f.newer.backups().empty());
    auto here = fs::listDir(f.newer.dir + "\\backups");
    EXPECT_TRUE(!here.isOk() || here.value().empty());
    EXPECT_EQ(treeListing(f.older.dir), olderTree);
}

TEST(Import, NothingToImport_RefusedBeforeAnyCopy) {
    TwoFolders f;
    const std::string empty = f.tmp / "빈 폴더";
    testsupport::makeDirs(empty);
    std::string shouted = f.newer.dir;
    for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string folder;
        std::string error;
    };
    const Case cases[] = {
        {f.tmp / "없는 폴더", "가져올 이전 설치기 폴더가 존재하지 않습니다: " + f.tmp / "없는 폴더"},
        {empty, "선택한 폴더에 가져올 설치기 기록(installer_state, backups)이 없습니다: " + empty},
        {f.newer.dir, "가져올 폴더가 이 설치기 폴더와 같습니다: " + f.newer.dir},
        {f.newer.dir + "\\.\\", "가져올 폴더가 이 설치기 폴더와 같습니다: " + f.newer.dir + "\\.\\"},
        {shouted, "가져올 폴더가 이 설치기 폴더와 같습니다: " + shouted},
    };
    // This folder has records of its own, so that it would have something to import.
    const std::string data = f.addMod("다른모드");
    ASSERT_FALSE(f.newer.install(TwoFolders::modDirOf(data), kEscOff).err);
    const Listing withRecords = treeListing(f.newer.dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        workResult r = performImport(f.newer.dir, c.folder);
        ASSERT_TRUE(r.err);
        EXPECT_EQ(r.err.text(), c.error);
        EXPECT_EQ(treeListing(f.newer.dir), withRecords);
    }
}
