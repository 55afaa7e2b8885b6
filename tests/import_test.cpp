// Bringing over an older installer folder's records, through the real install
// transaction on the demo install source: a newer release unpacked into a
// new folder must be able to turn ESC off and restore what the old one made.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/actions/import.h"
#include "installer/actions/install.h"
#include "installer/actions/restore.h"
#include "installer/contract.h"
#include "installer/files/safe_join.h"
#include "installer/places/source.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_validate.h"
#include "installer/store/created_folders.h"
#include "installer/store/game_version_record.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::restoreVia;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testscene::kEscOff;
using testscene::kEscOn;
using testscene::Listing;

using testsupport::contains;

// One copy of the installer with the demo install source, in its own folder.
struct Installer {
    std::string dir;
    SourceContext src;
    explicit Installer(std::string folder) : dir(std::move(folder)), src(testscene::inspectedDemoSource(dir)) {}
    workResult install(const std::string& modDir, const Options& o) const {
        return testscene::installFrom(dir, src, modDir, o);
    }
    std::vector<std::string> backups() const {
        auto l = ListBackups(dir, "", std::nullopt);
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
    ASSERT_FALSE(f.older.install(mod, kEscOn).err.failed());
    ASSERT_NE(pauseFiles(data), original);
    const auto olderBackups = f.older.backups();
    ASSERT_EQ(olderBackups.size(), 1u);
    const Listing olderTree = treeListing(f.older.dir);

    workResult r = performImport({f.newer.dir, "  " + f.older.dir + "  "});
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_EQ(r.kind, Action::Import);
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
    ASSERT_FALSE(off.err.failed()) << off.err.text();
    EXPECT_FALSE(contains(off.msg, "주의:")) << off.msg;
    EXPECT_EQ(pauseFiles(data), original);

    // The imported backup restores from here: back to the target before any install.
    auto restored = restoreVia(f.newer.dir, newerBackups[0], mod);
    ASSERT_FALSE(restored.err.failed()) << restored.err.text();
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
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(good), kEscOn).err.failed());
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(damaged), kEscOn).err.failed());
    // ESC off again: an install that changes files, so it makes a backup.
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(good), kEscOff).err.failed());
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

    auto report = importInstallerRecords(f.newer.dir, f.older.dir);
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

    auto again = importInstallerRecords(f.newer.dir, f.older.dir);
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
    ASSERT_FALSE(f.older.install(TwoFolders::modDirOf(data), kEscOn).err.failed());
    auto olderBackups = f.older.backups();
    ASSERT_EQ(olderBackups.size(), 1u);
    const std::string elsewhere = f.tmp / "다른 곳";
    writeBytes(elsewhere + "\\note.txt", "elsewhere");
    const std::string link = olderBackups[0] + "\\files\\딴 폴더";
    ASSERT_TRUE(testsupport::makeUnixSymlink(elsewhere, link));
    const Listing olderTree = treeListing(f.older.dir);

    auto report = importInstallerRecords(f.newer.dir, f.older.dir);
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
    // This folder under other spellings: the device form, a link to it, and
    // its short (8.3) name where the file system has one.
    const std::string link = f.tmp / "이 설치기 링크";
    ASSERT_TRUE(testsupport::makeUnixSymlink(f.newer.dir, link));
    wchar_t shortBuf[MAX_PATH * 2];
    const DWORD shortLen = GetShortPathNameW(wide(f.newer.dir)->c_str(), shortBuf, MAX_PATH * 2);
    const std::string shortName = shortLen ? narrow(std::wstring_view(shortBuf, shortLen)) : "";
    std::vector<Case> cases = {
        {f.tmp / "없는 폴더", "가져올 이전 설치기 폴더가 존재하지 않습니다: " + f.tmp / "없는 폴더"},
        {empty, "선택한 폴더에 가져올 설치기 기록(installer_state, backups)이 없습니다: " + empty},
        {f.newer.dir, "가져올 폴더가 이 설치기 폴더와 같습니다: " + f.newer.dir},
        {f.newer.dir + "\\.\\", "가져올 폴더가 이 설치기 폴더와 같습니다: " + f.newer.dir + "\\.\\"},
        {shouted, "가져올 폴더가 이 설치기 폴더와 같습니다: " + shouted},
        {"\\\\?\\" + f.newer.dir, "가져올 폴더가 이 설치기 폴더와 같습니다: \\\\?\\" + f.newer.dir},
        {link, "가져올 폴더가 이 설치기 폴더와 같습니다: " + link},
    };
    if (!shortName.empty() && shortName != f.newer.dir) {
        cases.push_back({shortName, "가져올 폴더가 이 설치기 폴더와 같습니다: " + shortName});
    } else {
        std::cout << "[ NOTE ] no short name for this folder on this machine\n";
    }
    // This folder has records of its own, so that it would have something to import.
    const std::string data = f.addMod("다른모드");
    ASSERT_FALSE(f.newer.install(TwoFolders::modDirOf(data), kEscOff).err.failed());
    const Listing withRecords = treeListing(f.newer.dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        workResult r = performImport({f.newer.dir, c.folder});
        ASSERT_TRUE(r.err.failed());
        EXPECT_EQ(r.err.text(), c.error);
        EXPECT_EQ(treeListing(f.newer.dir), withRecords);
    }
}

namespace {

const std::string kNotOneEntry =
    "폴더 이름이 경로의 한 단계가 아니어서(구분자, 드라이브, 장치 이름, . 또는 .., 끝의 점이나 공백) 열지 않았습니다";

std::string stateKey(const std::string& installerDir, const std::string& dataRoot) {
    return paths::baseName(paths::dirName(statePath(installerDir, dataRoot)));
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    auto listed = fs::listDir(dir);
    if (listed.isOk())
        for (const auto& e : listed.value()) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

std::string asciiUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string asciiLowered(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}


// An older folder with one install's state and backup, and the names of both.
struct OlderWithOneInstall : TwoFolders {
    std::string data = addMod("옛모드");
    bool installed = older.install(modDirOf(data), kEscOn).err.ok();
    std::string backup = installed && older.backups().size() == 1 ? older.backups()[0] : "";
    std::string key = stateKey(older.dir, data);
    std::string backupName = paths::baseName(backup);
    std::string hudCopy = backup + "\\files\\global\\ui\\layouts\\hudpanelhd.json";
};

}  // namespace

// Under Wine a Unix folder in the older folder may be named anything, with
// literal backslashes, a colon, a device name or a trailing dot; the listing
// hands the name over unchanged. Each is named and skipped, never joined: in
// particular "..\escaped_bk" would have read the backup lying beside the older
// "backups" folder and written it beside this one. The real records still
// come over.
TEST(Import, ListedNamesThatAreNoSingleEntry_NamedSkippedNeverJoined) {
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    ASSERT_FALSE(f.backup.empty());
    const std::string olderBackups = f.older.dir + "\\backups";
    const std::string olderStates = f.older.dir + "\\installer_state";
    const std::string keyFolder = olderStates + "\\" + f.key;
    // Where "..\escaped_bk" below the older "backups" folder leads: a valid backup.
    testsupport::copyTree(f.backup, f.older.dir + "\\escaped_bk");
    const std::vector<std::string> hostile = {
        "..\\..\\escaped_bk", "..\\escaped_bk", "C:\\escaped", "NUL", "com1.txt", "x:y", "trail.", "trail ",
    };
    std::vector<std::unique_ptr<testsupport::UnixNamedCopy>> made;
    for (const auto& name : hostile) {
        made.push_back(std::make_unique<testsupport::UnixNamedCopy>(f.backup, olderBackups, name));
        ASSERT_TRUE(made.back()->made()) << name;
        made.push_back(std::make_unique<testsupport::UnixNamedCopy>(keyFolder, olderStates, name));
        ASSERT_TRUE(made.back()->made()) << name;
    }
    const auto tmpBefore = namesIn(f.tmp.path());

    workResult r = performImport({f.newer.dir, f.older.dir});
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    EXPECT_TRUE(contains(r.msg, "\r\n상태 파일 1개, 백업 1개를 가져왔습니다.")) << r.msg;
    EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 상태 파일 " + f.key + " (대상 " + f.data + ")")) << r.msg;
    EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 백업 " + f.backupName)) << r.msg;
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(r.msg, "\r\n검증 실패로 건너뜀: 백업 " + name + ": " + kNotOneEntry)) << r.msg;
        EXPECT_TRUE(contains(r.msg, "\r\n검증 실패로 건너뜀: 상태 파일 " + name + ": " + kNotOneEntry)) << r.msg;
    }
    EXPECT_EQ(namesIn(f.newer.dir + "\\backups"), std::vector<std::string>{f.backupName});
    EXPECT_EQ(namesIn(f.newer.dir + "\\installer_state"), std::vector<std::string>{f.key});
    EXPECT_FALSE(testsupport::pathExists(f.newer.dir + "\\escaped_bk"));
    EXPECT_FALSE(testsupport::pathExists(f.newer.dir + "\\escaped"));
    EXPECT_EQ(namesIn(f.tmp.path()), tmpBefore);
}

// The records kept beside a state come over with it byte for byte, so that a
// removal from the new folder still takes the folders the install made; a
// damaged one stays behind as if it never existed, and one that cannot be
// saved here fails the state, leaving none of the three here.
TEST(Import, RecordsBesideTheState_ComeOverWithIt_DamagedStayBehind) {
    const std::vector<std::string> folders = {"hd/global/ui/panel/velmora", "hd/global/ui/panel"};
    {
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        ASSERT_FALSE(saveCreatedFolders(f.older.dir, f.data, folders).failed());
        ASSERT_FALSE(saveGameVersionRecord(f.older.dir, f.data, "1.6.84219.0").failed());
        workResult r = performImport({f.newer.dir, f.older.dir});
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 상태 파일 " + f.key + " (대상 " + f.data + ")\r\n")) << r.msg;
        for (const auto& [older, newer] :
             {std::pair{createdFoldersPath(f.older.dir, f.data), createdFoldersPath(f.newer.dir, f.data)},
              std::pair{gameVersionRecordPath(f.older.dir, f.data), gameVersionRecordPath(f.newer.dir, f.data)}}) {
            ASSERT_FALSE(readBytes(older).empty()) << older;
            EXPECT_EQ(readBytes(newer), readBytes(older)) << newer;
        }
        EXPECT_EQ(loadCreatedFolders(f.newer.dir, f.data), loadCreatedFolders(f.older.dir, f.data));
    }
    {
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        writeBytes(createdFoldersPath(f.older.dir, f.data), "[\"../../escaped\"]");
        writeBytes(gameVersionRecordPath(f.older.dir, f.data), "[]");
        workResult r = performImport({f.newer.dir, f.older.dir});
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 상태 파일 " + f.key + " (대상 " + f.data + ")\r\n")) << r.msg;
        EXPECT_EQ(namesIn(paths::dirName(statePath(f.newer.dir, f.data))), std::vector<std::string>{"state.json"});
    }
    {
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        ASSERT_FALSE(saveGameVersionRecord(f.older.dir, f.data, "1.6.84219.0").failed());
        // Something of the player's where the record would go here.
        testsupport::makeDirs(gameVersionRecordPath(f.newer.dir, f.data));
        ASSERT_FALSE(saveCreatedFolders(f.older.dir, f.data, folders).failed());
        workResult r = performImport({f.newer.dir, f.older.dir});
        ASSERT_TRUE(r.err.failed());
        EXPECT_TRUE(contains(r.err.text(), "\r\n가져오지 못함: 상태 파일 " + f.key + " (대상 " + f.data +
                                               "): 함께 있던 기록을 옮기지 못했습니다: "))
            << r.err.text();
        EXPECT_EQ(namesIn(paths::dirName(statePath(f.newer.dir, f.data))), std::vector<std::string>{"game_version.json"});
        EXPECT_TRUE(contains(r.err.text(), "\r\n가져옴: 백업 " + f.backupName)) << r.err.text();
    }
}

// A record that cannot be read now (another program holds it open without
// sharing) is not a bad record: the import names it as unread, ends with a
// failure and the advice to keep the older folder, and brings over the rest.
// Once the file is let go, the next import brings it over.
TEST(Import, RecordHeldOpen_NamedUnreadFailsAndComesOverOnceFree) {
    struct Case {
        std::string name;
        std::function<std::string(const OlderWithOneInstall&)> held;
        std::function<std::string(const OlderWithOneInstall&)> line;  // the start of its line
    };
    const Case cases[] = {
        {"state file", [](const OlderWithOneInstall& f) { return statePath(f.older.dir, f.data); },
         [](const OlderWithOneInstall& f) { return "\r\n읽지 못함: 상태 파일 " + f.key + ": "; }},
        {"backup copy", [](const OlderWithOneInstall& f) { return f.hudCopy; },
         [](const OlderWithOneInstall& f) { return "\r\n읽지 못함: 백업 " + f.backupName + ": "; }},
        {"backup manifest", [](const OlderWithOneInstall& f) { return f.backup + "\\manifest.json"; },
         [](const OlderWithOneInstall& f) { return "\r\n읽지 못함: 백업 " + f.backupName + ": "; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        const std::string held = c.held(f);
        {
            testsupport::HeldFile hold(held, 0);
            ASSERT_NE(hold.h, INVALID_HANDLE_VALUE);
            workResult r = performImport({f.newer.dir, f.older.dir});
            ASSERT_TRUE(r.err.failed());
            const std::string text = r.err.text();
            EXPECT_EQ(text.rfind("이전 설치기의 기록을 일부 가져오지 못했습니다.\r\n", 0), 0u) << text;
            const size_t at = text.find(c.line(f));
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_TRUE(contains(text.substr(at), held)) << text;
            EXPECT_FALSE(contains(text, "검증 실패로 건너뜀")) << text;
            EXPECT_TRUE(contains(text, "\r\n읽지 못한 기록은 가져오지 않았습니다. 그 파일을 열고 있는 프로그램을 닫거나 "
                                       "권한을 확인한 뒤 다시 가져오세요. 그때까지 이전 설치기 폴더를 지우지 마세요."))
                << text;
            EXPECT_TRUE(contains(text, "상태 파일 " + std::string(c.name == "state file" ? "0" : "1") + "개, 백업 " +
                                           (c.name == "state file" ? "1" : "0") + "개를 가져왔습니다."))
                << text;
            for (const auto& name : namesIn(f.newer.dir + "\\backups"))
                EXPECT_EQ(name.find(".importing"), std::string::npos) << name;
        }
        workResult again = performImport({f.newer.dir, f.older.dir});
        ASSERT_FALSE(again.err.failed()) << again.err.text();
        EXPECT_EQ(readBytes(statePath(f.newer.dir, f.data)), readBytes(statePath(f.older.dir, f.data)));
        ASSERT_EQ(f.newer.backups().size(), 1u);
        EXPECT_EQ(treeListing(f.newer.backups()[0]), treeListing(f.backup));
    }
}

// "Already here" is decided by the manifests, not by the name: the same
// backup under any letter case is skipped; a different one under the name (in
// any letter case), or a folder of that name that is no backup, leaves this
// folder's own as it is and the older one comes over under a free name. A
// second import finds it there and brings nothing.
TEST(Import, BackupNameAlreadyUsedHere_SameSkippedDifferentComesOverUnderAFreeName) {
    struct Case {
        std::string name;
        // Makes what stands here under a name like the older backup's; that name.
        std::function<std::string(TwoFolders&, const std::string& olderBackup)> makeHere;
        bool same;
    };
    auto ownBackupNamed = [](TwoFolders& f, const std::string& name) {
        const std::string mod = TwoFolders::modDirOf(f.addMod("이 폴더의 모드"));
        EXPECT_FALSE(f.newer.install(mod, kEscOff).err.failed());
        const auto mine = f.newer.backups();
        EXPECT_EQ(mine.size(), 1u);
        EXPECT_FALSE(fs::rename(mine.at(0), f.newer.dir + "\\backups\\" + name, false).failed());
        return name;
    };
    const Case cases[] = {
        {"same backup, other letter case",
         [](TwoFolders& f, const std::string& b) {
             const std::string name = asciiLowered(paths::baseName(b));
             testsupport::copyTree(b, f.newer.dir + "\\backups\\" + name);
             return name;
         },
         true},
        {"different backup, same name",
         [&](TwoFolders& f, const std::string& b) { return ownBackupNamed(f, paths::baseName(b)); }, false},
        {"different backup, other letter case",
         [&](TwoFolders& f, const std::string& b) { return ownBackupNamed(f, asciiLowered(paths::baseName(b))); },
         false},
        {"a folder that is no backup",
         [](TwoFolders& f, const std::string& b) {
             writeBytes(f.newer.dir + "\\backups\\" + paths::baseName(b) + "\\메모.txt", "mine");
             return paths::baseName(b);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        const std::string hereName = c.makeHere(f, f.backup);
        const std::string herePath = f.newer.dir + "\\backups\\" + hereName;
        const Listing hereBefore = treeListing(herePath);

        workResult r = performImport({f.newer.dir, f.older.dir});
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        const std::string renamed = f.backupName + "_가져옴";
        if (c.same) {
            EXPECT_TRUE(contains(r.msg, "\r\n건너뜀: 백업 " + f.backupName + ": 이 설치기에 같은 백업이 이미 있습니다: " +
                                            hereName))
                << r.msg;
            EXPECT_EQ(namesIn(f.newer.dir + "\\backups"), std::vector<std::string>{hereName});
        } else {
            EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 백업 " + f.backupName +
                                            ": 이 설치기에 이름이 같은 다른 백업이 있어 " + renamed +
                                            "(이)라는 이름으로 가져왔습니다"))
                << r.msg;
            EXPECT_EQ(treeListing(f.newer.dir + "\\backups\\" + renamed), treeListing(f.backup));
            std::vector<std::string> want = {hereName, renamed};
            std::sort(want.begin(), want.end());
            EXPECT_EQ(namesIn(f.newer.dir + "\\backups"), want);
        }
        EXPECT_EQ(treeListing(herePath), hereBefore);

        workResult again = performImport({f.newer.dir, f.older.dir});
        ASSERT_FALSE(again.err.failed()) << again.err.text();
        EXPECT_TRUE(contains(again.msg, "\r\n상태 파일 0개, 백업 0개를 가져왔습니다.")) << again.msg;
        EXPECT_TRUE(contains(again.msg, "\r\n건너뜀: 백업 " + f.backupName + ": 이 설치기에 같은 백업이 이미 있습니다: " +
                                            (c.same ? hereName : renamed)))
            << again.msg;
    }
}

// A backup here of the same name that cannot be read now may or may not be
// the same one: nothing is copied, the import fails naming it, and once the
// file is let go the next import finds it the same.
TEST(Import, BackupHereOfTheSameNameHeldOpen_FailsUntilItCanBeCompared) {
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    const std::string mine = f.newer.dir + "\\backups\\" + f.backupName;
    testsupport::copyTree(f.backup, mine);
    {
        testsupport::HeldFile hold(mine + "\\manifest.json", 0);
        workResult r = performImport({f.newer.dir, f.older.dir});
        ASSERT_TRUE(r.err.failed());
        EXPECT_TRUE(contains(r.err.text(), "\r\n가져오지 못함: 백업 " + f.backupName + ": 이 설치기의 백업 " +
                                               f.backupName + "을(를) 읽지 못해 같은 백업인지 알 수 없습니다: open "))
            << r.err.text();
        EXPECT_EQ(namesIn(f.newer.dir + "\\backups"), std::vector<std::string>{f.backupName});
    }
    workResult again = performImport({f.newer.dir, f.older.dir});
    ASSERT_FALSE(again.err.failed()) << again.err.text();
    EXPECT_TRUE(contains(again.msg, "\r\n건너뜀: 백업 " + f.backupName + ": 이 설치기에 같은 백업이 이미 있습니다"))
        << again.msg;
}

// A state is brought over only when its target, resolved and compared as the
// target's lock compares roots, has no state here under any key: otherwise the
// install would read the imported one first and drop the record here. Where
// the older folder itself holds two states of one target, the one its install
// reads (under the resolved root's key) is the one that comes over.
TEST(Import, StateOfTheSameTargetUnderAnotherSpelling_NotImported) {
    struct Case {
        std::string name;
        std::function<std::string(const std::string& data)> spelling;  // "" when this machine has none
    };
    const Case cases[] = {
        {"lower case", [](const std::string& d) { return asciiLowered(d); }},
        {"upper case", [](const std::string& d) { return asciiUpper(d); }},
        {"short names",
         [](const std::string& d) {
             wchar_t buf[MAX_PATH * 2];
             DWORD n = GetShortPathNameW(wide(d)->c_str(), buf, MAX_PATH * 2);
             const std::string shortForm = n ? narrow(std::wstring_view(buf, n)) : "";
             return shortForm == d ? std::string() : shortForm;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        const std::string other = c.spelling(f.data);
        if (other.empty()) {
            std::cout << "[ NOTE ] no " << c.name << " spelling of the target on this machine\n";
            continue;
        }
        ASSERT_NE(stateKey(f.newer.dir, other), stateKey(f.newer.dir, f.data));
        // What this folder holds for the target: a state under the other spelling.
        ASSERT_FALSE(SaveState(f.newer.dir, newState(other)).failed());
        const std::string mine = readBytes(statePath(f.newer.dir, other));

        auto report = importInstallerRecords(f.newer.dir, f.older.dir);
        ASSERT_TRUE(report.isOk()) << report.error().text;
        const std::string text = importReportText(f.older.dir, report.value());
        EXPECT_TRUE(contains(text, "\r\n건너뜀: 상태 파일 " + f.key + " (대상 " + f.data +
                                       "): 이 설치기에 이 대상의 상태 파일이 이미 있습니다 (다른 표기: " + other + ")"))
            << text;
        EXPECT_FALSE(testsupport::pathExists(statePath(f.newer.dir, f.data)));
        EXPECT_EQ(readBytes(statePath(f.newer.dir, other)), mine);
    }

    // The older folder holds the install's state and a stale one under another spelling.
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    const std::string upper = asciiUpper(f.data);
    ASSERT_FALSE(SaveState(f.older.dir, newState(upper)).failed());
    auto report = importInstallerRecords(f.newer.dir, f.older.dir);
    ASSERT_TRUE(report.isOk()) << report.error().text;
    const std::string text = importReportText(f.older.dir, report.value());
    EXPECT_TRUE(contains(text, "\r\n가져옴: 상태 파일 " + f.key + " (대상 " + f.data + ")")) << text;
    EXPECT_TRUE(contains(text, "\r\n건너뜀: 상태 파일 " + stateKey(f.older.dir, upper) + " (대상 " + upper +
                                   "): 이 설치기에 이 대상의 상태 파일이 이미 있습니다 (다른 표기: " + f.data + ")"))
        << text;
    EXPECT_EQ(readBytes(statePath(f.newer.dir, f.data)), readBytes(statePath(f.older.dir, f.data)));
    EXPECT_EQ(namesIn(f.newer.dir + "\\installer_state"), std::vector<std::string>{f.key});
    auto loaded = LoadState(f.newer.dir, f.data);
    ASSERT_TRUE(loaded.isOk()) << loaded.error().text;
    EXPECT_TRUE(loaded.value().EscActive);
}

// A folder where a record's file belongs (a crafted completion marker
// among them) makes the record invalid, not unread: it is skipped, nothing of
// it stays here, and a second import, with nothing new left, succeeds too.
TEST(Import, FolderWhereARecordFileBelongs_SkippedAsInvalidEveryTime) {
    struct Case {
        std::string name;
        std::function<std::string(const OlderWithOneInstall&)> file;
        std::function<std::string(const OlderWithOneInstall&)> line;
    };
    const Case cases[] = {
        {"completion marker", [](const OlderWithOneInstall& f) { return f.backup + "\\BACKUP_COMPLETE.txt"; },
         [](const OlderWithOneInstall& f) {
             return "\r\n검증 실패로 건너뜀: 백업 " + f.backupName + ": BACKUP_COMPLETE.txt가 파일이 아니라 폴더입니다";
         }},
        {"manifest", [](const OlderWithOneInstall& f) { return f.backup + "\\manifest.json"; },
         [](const OlderWithOneInstall& f) {
             return "\r\n검증 실패로 건너뜀: 백업 " + f.backupName + ": manifest.json이 파일이 아니라 폴더입니다";
         }},
        {"a copy", [](const OlderWithOneInstall& f) { return f.hudCopy; },
         [](const OlderWithOneInstall& f) {
             return "\r\n검증 실패로 건너뜀: 백업 " + f.backupName +
                    ": backup 파일 검증 실패: global/ui/layouts/hudpanelhd.json";
         }},
        {"state file", [](const OlderWithOneInstall& f) { return statePath(f.older.dir, f.data); },
         [](const OlderWithOneInstall& f) {
             return "\r\n검증 실패로 건너뜀: 상태 파일 " + f.key + ": state.json이 파일이 아니라 폴더입니다";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        const std::string file = c.file(f);
        ASSERT_FALSE(fs::removeFile(file).failed());
        testsupport::makeDirs(file);
        const bool backupBroken = c.name != "state file";
        if (backupBroken) {
            EXPECT_TRUE(f.older.backups().empty());
        }
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            workResult r = performImport({f.newer.dir, f.older.dir});
            ASSERT_FALSE(r.err.failed()) << r.err.text();
            EXPECT_TRUE(contains(r.msg, c.line(f))) << r.msg;
            if (backupBroken) {
                EXPECT_TRUE(namesIn(f.newer.dir + "\\backups").empty());
            } else {
                EXPECT_FALSE(testsupport::pathExists(statePath(f.newer.dir, f.data)));
            }
        }
    }
}

// The import copies what the manifest names and nothing else: a file added
// anywhere in an older backup, or a copy for a file the manifest records as
// absent, stays behind.
TEST(Import, FilesTheManifestDoesNotName_NotCopied) {
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    const Listing made = treeListing(f.backup);
    auto manifest = validateManifest(f.backup, "", std::nullopt);
    ASSERT_TRUE(manifest.isOk());
    std::string absent;
    for (const auto& e : manifest.value().Entries)
        if (!e.Existed) absent = e.Path;
    ASSERT_FALSE(absent.empty());
    std::string absentCopy = f.backup + "\\files\\" + absent;
    std::replace(absentCopy.begin(), absentCopy.end(), '/', '\\');
    for (const std::string& extra :
         {f.backup + "\\읽어보기.txt", f.backup + "\\BACKUP_INCOMPLETE.txt", f.backup + "\\files\\extra.json",
          f.backup + "\\files\\global\\ui\\layouts\\extra.json", f.backup + "\\files\\junk\\deep\\x.bin", absentCopy})
        writeBytes(extra, "extra");
    ASSERT_EQ(f.older.backups().size(), 1u);

    workResult r = performImport({f.newer.dir, f.older.dir});
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    ASSERT_EQ(f.newer.backups().size(), 1u);
    EXPECT_EQ(treeListing(f.newer.backups()[0]), made);
}

// Every step of the copy that can fail, failed in turn (and once by a thrown
// fault): the record is named as not brought over, and nothing half-copied
// stays here, neither a temporary backup folder nor a temporary state file.
TEST(Import, FailureAtEachStep_NothingHalfCopiedStays) {
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    int steps = 0;
    {
        const std::string counted = f.tmp / "세어 보기";
        testsupport::makeDirs(counted);
        testsupport::FaultScope scope([&](fs::Op, const std::string& path) {
            if (path.rfind(counted, 0) == 0) ++steps;
            return Status();
        });
        ASSERT_FALSE(performImport({counted, f.older.dir}).err.failed());
    }
    ASSERT_GT(steps, 5);
    for (int n = 1; n <= steps; ++n) {
        for (bool thrown : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (thrown ? " thrown" : ""));
            const std::string here = f.tmp / ("새 설치기 " + std::to_string(n) + (thrown ? "t" : ""));
            testsupport::makeDirs(here);
            testsupport::NthOperationFault fault{{here}, n, thrown};
            workResult r;
            {
                testsupport::FaultScope scope(std::ref(fault));
                r = performImport({here, f.older.dir});
            }
            ASSERT_TRUE(fault.injected);
            ASSERT_TRUE(r.err.failed());
            if (!thrown) {
                EXPECT_TRUE(contains(r.err.text(), "\r\n가져오지 못함: ")) << r.err.text();
                EXPECT_TRUE(contains(r.err.text(), ": injected")) << r.err.text();
            }
            for (const auto& [rel, hash] : treeListing(here)) {
                EXPECT_EQ(rel.find(".importing"), std::string::npos) << rel;
                EXPECT_EQ(rel.find(".tmp"), std::string::npos) << rel;
            }
            // What did come over is whole.
            for (const auto& name : namesIn(here + "\\backups")) {
                EXPECT_TRUE(validateManifest(here + "\\backups\\" + name, "", std::nullopt).isOk()) << name;
            }
            workResult again = performImport({here, f.older.dir});
            EXPECT_FALSE(again.err.failed()) << again.err.text();
        }
    }
}

// Temporary folders of the import's own naming that an import cut short (a
// power loss) left behind go at the next import; a complete backup, or a
// folder of another naming, stays.
TEST(Import, StaleTemporaryFoldersOfItsOwnNaming_RemovedAtTheNextImport) {
    OlderWithOneInstall f;
    ASSERT_TRUE(f.installed);
    const std::string here = f.newer.dir + "\\backups\\";
    for (const std::string& stale : {f.backupName + ".importing", f.backupName + ".importing2", std::string("옛것.IMPORTING7")}) {
        writeBytes(here + stale + "\\manifest.json", "{}");
        writeBytes(here + stale + "\\files\\global\\ui\\layouts\\hudpanelhd.json", "{}");
    }
    testsupport::copyTree(f.backup, here + "완료됨.importing");
    writeBytes(here + "다른것.importing.bak\\메모.txt", "mine");
    writeBytes(here + "다른것.importingx\\메모.txt", "mine");

    workResult r = performImport({f.newer.dir, f.older.dir});
    ASSERT_FALSE(r.err.failed()) << r.err.text();
    std::vector<std::string> want = {f.backupName, "다른것.importing.bak", "다른것.importingx", "완료됨.importing"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(namesIn(f.newer.dir + "\\backups"), want);
}

// The state file is read once: what is checked is what is written, even when
// the older file changes while the import runs.
TEST(Import, OlderStateChangedDuringTheImport_TheCheckedBytesAreWritten) {
    for (const std::string& later : {std::string("{\"version\": 1,"), std::string("{}")}) {
        SCOPED_TRACE(later);
        OlderWithOneInstall f;
        ASSERT_TRUE(f.installed);
        const std::string olderState = statePath(f.older.dir, f.data);
        const std::string checked = readBytes(olderState);
        const std::string newerStates = f.newer.dir + "\\installer_state";
        bool changed = false;
        workResult r;
        {
            // The first write here comes after the older state was read and checked.
            testsupport::FaultScope scope([&](fs::Op, const std::string& path) {
                if (!changed && path.rfind(newerStates, 0) == 0) {
                    changed = true;
                    writeBytes(olderState, later);
                }
                return Status();
            });
            r = performImport({f.newer.dir, f.older.dir});
        }
        ASSERT_TRUE(changed);
        ASSERT_FALSE(r.err.failed()) << r.err.text();
        EXPECT_TRUE(contains(r.msg, "\r\n가져옴: 상태 파일 " + f.key)) << r.msg;
        EXPECT_EQ(readBytes(statePath(f.newer.dir, f.data)), checked);
    }
}
