// 오래된 백업 정리: what goes is listed first, nothing goes without a yes,
// nothing but a verified backup is touched, and a removal cut short is never
// a half backup still listed (a folder of the player's under such a name is
// left alone).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/actions/clean_backups.h"
#include "installer/actions/status.h"
#include "installer/places/private_text.h"
#include "installer/store/backup_cleanup_plan.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/clock.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

using testsupport::contains;

std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(paths::baseName(p));
    return out;
}

// Two targets of one installer folder: the scene's (five installs, so five
// backups, the first from before any change) and a second mod folder with two.
// Beside them in "backups": an unknown folder, a cut-short import and a
// folder that fails validation, none of which a cleanup may touch.
struct CleanScene : testscene::Scene {
    std::string secondMod = dir / "게임\\mods\\둘째";
    std::vector<std::string> first;   // the scene target's backups, oldest first
    std::vector<std::string> second;  // the second target's
    std::string backups = backupsDir(installerDir);
    std::vector<std::string> strangers;

    explicit CleanScene(const std::string& tag) : Scene(tag) {
        testscene::layOutOtherMod(secondMod);
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(install(i % 2 ? testscene::kEscOn : testscene::kEscOff).err.failed());
            if (i < 2) {
                EXPECT_FALSE(testscene::installFrom(installerDir, src, secondMod,
                                                    i % 2 ? testscene::kEscOn : testscene::kEscOff)
                                 .err.failed());
            }
        }
        auto all = listVerifiedBackups(installerDir, "", std::nullopt).value();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            (sameDataRoot(it->manifest.DataRoot, dataRoot) ? first : second).push_back(it->path);
        EXPECT_EQ(first.size(), 5u);
        EXPECT_EQ(second.size(), 2u);
        // Older than every backup by name, so that a wrong plan would take them first.
        writeBytes(backups + "\\0000 잡동사니\\메모.txt", "the player's own");
        // An import cut short: its copy is marked complete only once it has its name.
        testsupport::copyTree(first[1], backups + "\\0001.importing");
        EXPECT_TRUE(DeleteFileW(wide(completeMarkerPath(backups + "\\0001.importing"))->c_str()));
        testsupport::copyTree(first[1], backups + "\\0002 손상");
        editManifestCopy(backups + "\\0002 손상");
        // A folder of the player's under a leftover's name: it holds more than a backup does.
        writeBytes(backups + "\\0003 내 것.deleting\\메모.txt", "mine");
        strangers = {backups + "\\0000 잡동사니", backups + "\\0001.importing", backups + "\\0002 손상",
                     backups + "\\0003 내 것.deleting"};
    }
    // A manifest that no longer reads: no verified backup.
    void editManifestCopy(const std::string& folder) { writeBytes(backupManifestPath(folder), "{"); }
    std::vector<testscene::Listing> strangerListings() const {
        std::vector<testscene::Listing> out;
        for (const auto& s : strangers) out.push_back(treeListing(s));
        return out;
    }
    std::vector<std::string> listed() const { return names(ListBackups(installerDir, "", std::nullopt).value()); }
};

workResult clean(const CleanScene& f, size_t keep, bool dryRun, bool answer, std::string* shown = nullptr,
                 std::string* asked = nullptr) {
    return performCleanBackups({f.installerDir, keep, dryRun,
                                [=](const std::string& q) {
                                    if (asked) *asked = q;
                                    return answer;
                                },
                                [=](const std::string& list) {
                                    if (shown) *shown = list;
                                }});
}

}  // namespace

TEST(CleanBackups, ListedFirst_NoWithoutYes_OnlyOldVerifiedBackupsGo_FirstPinned) {
    CleanScene f("clean backups");
    ASSERT_EQ(f.first.size(), 5u);
    // A backup brought over from an older installer counts for its target.
    const std::string imported = f.first[2] + "_가져옴";
    ASSERT_FALSE(fs::rename(f.first[2], imported, false).failed());
    f.first[2] = imported;
    // Listed first: the list remembers its verdicts in the installer folder,
    // and the cleanup must change nothing of that folder either.
    const auto listedBefore = f.listed();
    ASSERT_EQ(listedBefore.size(), 7u);
    const auto before = treeListing(f.installerDir);
    const auto strangers = f.strangerListings();

    // The dry run lists what goes, newest first: all but the newest two of
    // the first target, less its first backup; none of the second's.
    workResult dry = clean(f, 2, true, true);
    ASSERT_FALSE(dry.err.failed()) << dry.err.text();
    EXPECT_EQ(dry.kind, Action::CleanBackups);
    const std::string masked = maskPrivate(f.dataRoot, currentPrivateNames());
    for (size_t i : {1u, 2u}) {
        const std::string name = paths::baseName(f.first[i]);
        // Its time in local time, as the name beside it.
        auto m = validateManifest(f.first[i], "", std::nullopt);
        ASSERT_TRUE(m.isOk()) << m.error().text;
        const std::string when = localTimeText(m.value().CreatedAt);
        ASSERT_EQ(when.size(), 19u) << m.value().CreatedAt;
        EXPECT_TRUE(contains(dry.msg, "\r\n- " + name + " | " + when + " | ")) << dry.msg;
    }
    EXPECT_LT(dry.msg.find(paths::baseName(f.first[2])), dry.msg.find(paths::baseName(f.first[1])));
    EXPECT_TRUE(contains(dry.msg, " | 대상 " + masked + " | ")) << dry.msg;
    EXPECT_TRUE(contains(dry.msg, "\r\n남김 (모드를 처음 설치하기 전의 백업): " + paths::baseName(f.first[0])))
        << dry.msg;
    EXPECT_TRUE(contains(dry.msg, "\r\n확보되는 공간: ")) << dry.msg;
    EXPECT_EQ(dry.msg.rfind("지울 오래된 백업 2개 (대상마다 최신 2개와 모드를 처음 설치하기 전의 백업은 남깁니다):", 0),
              0u)
        << dry.msg;
    for (const auto& s : f.strangers) EXPECT_FALSE(contains(dry.msg, paths::baseName(s))) << s;
    for (const auto& s : f.second) EXPECT_FALSE(contains(dry.msg, paths::baseName(s))) << s;
    EXPECT_EQ(treeListing(f.installerDir), before);

    // A no: the same list was shown, the question asked, nothing goes.
    std::string shown, asked;
    workResult no = clean(f, 2, false, false, &shown, &asked);
    ASSERT_TRUE(no.err.failed());
    EXPECT_EQ(no.err.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(no.err.text(), "사용자가 백업 정리를 취소했습니다");
    EXPECT_EQ(shown, dry.msg);
    EXPECT_EQ(asked.rfind("위 목록의 오래된 백업 2개를 지웁니다 (", 0), 0u) << asked;
    EXPECT_TRUE(contains(asked, "계속하시겠습니까?")) << asked;
    EXPECT_EQ(treeListing(f.installerDir), before);

    // A yes: exactly those go; the strangers stay byte for byte.
    workResult yes = clean(f, 2, false, true);
    ASSERT_FALSE(yes.err.failed()) << yes.err.text() << yes.msg;
    EXPECT_EQ(yes.msg.rfind("오래된 백업 2개를 지웠습니다 (", 0), 0u) << yes.msg;
    std::vector<std::string> want;
    for (const auto& n : listedBefore)
        if (n != paths::baseName(f.first[1]) && n != paths::baseName(f.first[2])) want.push_back(n);
    EXPECT_EQ(f.listed(), want);
    EXPECT_FALSE(testsupport::pathExists(f.first[1]));
    EXPECT_FALSE(testsupport::pathExists(f.first[2]));
    EXPECT_EQ(f.strangerListings(), strangers);
    const auto left = fs::listSubfolders(f.backups);
    ASSERT_TRUE(left.isOk());
    for (const auto& n : left.value())
        EXPECT_TRUE(!isDeletingName(n) || n == "0003 내 것.deleting") << n;

    // Nothing left to take: said so, nothing asked.
    std::string askedAgain;
    workResult again = clean(f, 2, false, true, nullptr, &askedAgain);
    ASSERT_FALSE(again.err.failed());
    EXPECT_EQ(again.msg.rfind("지울 오래된 백업이 없습니다 (대상마다 최신 2개와 모드를 처음 설치하기 전의 백업은 "
                              "남깁니다). 검증된 백업 5개, 모두 ",
                              0),
              0u)
        << again.msg;
    EXPECT_EQ(askedAgain, "");
}

// Cut short after the rename, once copies went, the backup is out of the
// listing and never half listed; the cleanup fails naming it, and the next
// one finishes it. A removal refused before anything went (the first copy
// will not go) and a rename that fails leave the backup whole and listed,
// and say so.
TEST(CleanBackups, CutShortRemoval_NotListed_FinishedNextTime_FailedRenameKeepsTheBackup) {
    CleanScene f("clean cut short");
    ASSERT_EQ(f.first.size(), 5u);
    const std::string oldest = paths::baseName(f.first[1]);
    // The removal of its manifest, the last file to go, fails once.
    bool failedOnce = false;
    fs::setFaultHook([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Remove && !failedOnce && contains(path, oldest + ".deleting\\manifest.json")) {
            failedOnce = true;
            return makeError("injected remove failure");
        }
        return Status();
    });
    workResult cut = clean(f, 3, false, true);
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(failedOnce);
    ASSERT_TRUE(cut.err.failed());
    EXPECT_EQ(cut.err.text(), "다 지우지 못한 폴더가 있습니다: " + oldest + ". 목록에서는 빠졌고 다음 정리 때 마저 지웁니다");
    EXPECT_TRUE(contains(cut.msg, "오래된 백업 0개를 지웠습니다 (")) << cut.msg;
    EXPECT_TRUE(contains(cut.msg, "\r\n주의: 백업 목록에서는 빠졌지만 다 지우지 못했습니다: " + oldest +
                                      ".deleting (injected remove failure). 다음 정리 때 마저 지웁니다"))
        << cut.msg;
    EXPECT_TRUE(testsupport::pathExists(f.backups + "\\" + oldest + ".deleting\\manifest.json"));
    for (const auto& n : f.listed()) EXPECT_NE(n.find(oldest), 0u) << n;

    // The next cleanup names the leftover and finishes it after its yes.
    std::string shown;
    workResult next = clean(f, 3, false, true, &shown);
    ASSERT_FALSE(next.err.failed()) << next.err.text();
    EXPECT_TRUE(contains(shown, "마저 지울 폴더 (지난 정리가 지우다 만 백업): " + oldest + ".deleting")) << shown;
    EXPECT_TRUE(contains(next.msg, "주의: 지난 정리가 지우다 만 폴더를 마저 지웠습니다: " + oldest + ".deleting"))
        << next.msg;
    EXPECT_FALSE(testsupport::pathExists(f.backups + "\\" + oldest + ".deleting"));

    // The first copy will not go: back under its name, whole and listed.
    const std::string held = paths::baseName(f.first[2]);
    const auto heldWhole = treeListing(f.first[2]);
    fs::setFaultHook([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Remove && contains(path, held + ".deleting\\files\\")) return makeError("injected remove failure");
        return Status();
    });
    workResult kept = clean(f, 2, false, true);
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(kept.err.failed());
    EXPECT_EQ(kept.err.text(), "오래된 백업 1개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다");
    EXPECT_TRUE(contains(kept.msg, "지우지 못한 백업: " + held + " (injected remove failure)")) << kept.msg;
    EXPECT_EQ(treeListing(f.first[2]), heldWhole);
    const auto listedNow = f.listed();
    EXPECT_NE(std::find(listedNow.begin(), listedNow.end(), held), listedNow.end());

    // Now a rename that fails: the backup stays whole and listed.
    const auto listedBefore = f.listed();
    const std::string victim = paths::baseName(f.first[2]);
    const auto whole = treeListing(f.first[2]);
    fs::setFaultHook([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Rename && paths::baseName(path) == victim) return makeError("injected rename failure");
        return Status();
    });
    workResult refused = clean(f, 2, false, true);
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(refused.err.failed());
    EXPECT_EQ(refused.err.text(), "오래된 백업 1개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다");
    EXPECT_TRUE(contains(refused.msg, "지우지 못한 백업: " + victim + " (injected rename failure)")) << refused.msg;
    EXPECT_EQ(treeListing(f.first[2]), whole);
    EXPECT_TRUE(contains(testsupport::readBytes(f.first[2] + "\\BACKUP_COMPLETE.txt"), "Verified"));
    std::vector<std::string> listedAfter = f.listed();
    EXPECT_NE(std::find(listedAfter.begin(), listedAfter.end(), victim), listedAfter.end());
}

namespace {

std::string shortSpellingOf(const std::string& path) {
    wchar_t buf[1024];
    DWORD n = GetShortPathNameW(wide(path)->c_str(), buf, 1024);
    return n == 0 || n >= 1024 ? "" : narrow(std::wstring_view(buf, n));
}

std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

// Status offers the cleanup exactly as the cleanup plans it: the window names
// its button, the command line the command. A target's backups count
// together however a manifest spells its root (here the 8.3 short form), as
// the target lock compares roots.
TEST(CleanBackups, StatusHintAsPlanned_WindowNamesTheButton_ShortSpellingIsOneTarget) {
    CleanScene f("clean status hint");
    ASSERT_EQ(f.first.size(), 5u);
    const std::string shortRoot = shortSpellingOf(f.dataRoot);
    if (shortRoot.empty() || equalFoldUnicode(shortRoot, f.dataRoot)) GTEST_SKIP() << "no short names on this volume";
    // Seven more of the first target, newer than all: twelve, one of them
    // recording its root by its short name.
    for (int i = 0; i < 7; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2030-01-01_0000%02d.000_BeforeInstall", i);
        const std::string copy = f.backups + "\\" + name;
        testsupport::copyTree(f.first[1], copy);
        std::string manifest = readBytes(backupManifestPath(copy));
        const std::string key = "\"createdAt\": \"";
        const size_t from = manifest.find(key) + key.size();
        std::snprintf(name, sizeof name, "2030-01-01T00:00:%02dZ", i);
        manifest.replace(from, manifest.find('"', from) - from, name);
        if (i == 3) replaceAll(manifest, jsonEscaped(f.dataRoot), jsonEscaped(shortRoot));
        writeBytes(backupManifestPath(copy), manifest);
    }
    ASSERT_EQ(ListBackups(f.installerDir, f.dataRoot, std::nullopt).value().size(), 12u);
    ASSERT_TRUE(contains(readBytes(f.backups + "\\2030-01-01_000003.000_BeforeInstall\\manifest.json"),
                         jsonEscaped(shortRoot)));

    auto plan = planBackupCleanup(f.installerDir, "", kBackupsKeptByDefault);
    ASSERT_TRUE(plan.isOk());
    ASSERT_EQ(plan.value().plan.remove.size(), 1u);
    EXPECT_EQ(plan.value().candidates[plan.value().plan.remove[0]].name, paths::baseName(f.first[1]));
    const std::string hint = " (정리하면 1개, " + sizeText(plan.value().plan.freed) + "를 비울 수 있습니다: ";
    auto status = [&](ShownIn where) {
        StatusOutcome s = performStatus({f.installerDir, TargetSession::resolve(f.modDir, false).value(), where});
        EXPECT_FALSE(s.result.err.failed()) << s.result.err.text();
        return s.result.msg;
    };
    const std::string window = status(ShownIn::Window), console = status(ShownIn::CommandLine);
    EXPECT_TRUE(contains(window, "백업: 이 대상의 검증된 백업 12개, 모두 ")) << window;
    EXPECT_TRUE(contains(window, hint + "[오래된 백업 정리])")) << window;
    EXPECT_TRUE(contains(console, hint + "VelmoraInstaller.exe clean-backups)")) << console;
    EXPECT_FALSE(contains(console, "[오래된 백업 정리]")) << console;
}

// A recorded time read back in local time: one instant gives one text
// whatever offset it was written with; anything else gives none.
TEST(LocalTimeText, SameInstantAnyOffset_OtherTextsNone) {
    const std::string utc = localTimeText("2026-12-18T04:41:06Z");
    ASSERT_EQ(utc.size(), 19u) << utc;
    EXPECT_EQ(localTimeText("2026-12-18T13:41:06.7441+09:00"), utc);
    EXPECT_EQ(localTimeText("2026-12-17T23:11:06-05:30"), utc);
    for (const char* bad : {"", "2026-12-18", "2026-12-18T04:41:06", "2026-12-18T04:41:06+9", "어제", "2026-12-18T04:41:06Zx"})
        EXPECT_EQ(localTimeText(bad), "") << bad;
}
