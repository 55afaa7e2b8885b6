// 오래된 백업 정리: what goes is listed first, nothing goes without a yes,
// nothing but a verified backup is touched, and a removal cut short is never
// a half backup still listed (a folder of the player's under such a name is
// left alone).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/actions/clean_backups.h"
#include "installer/places/private_text.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_validate.h"
#include "platform/fs.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::readBytes;
using testsupport::treeListing;
using testsupport::writeBytes;

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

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
            EXPECT_FALSE(install(i % 2 ? testscene::kEscOn : testscene::kEscOff).err);
            if (i < 2)
                EXPECT_FALSE(testscene::installFrom(installerDir, src, secondMod,
                                                    i % 2 ? testscene::kEscOn : testscene::kEscOff)
                                 .err);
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
    ASSERT_FALSE(fs::rename(f.first[2], imported, false));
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
    ASSERT_FALSE(dry.err) << dry.err.text();
    EXPECT_EQ(dry.kind, Action::CleanBackups);
    const std::string masked = maskPrivate(f.dataRoot, currentPrivateNames());
    for (size_t i : {1u, 2u}) {
        const std::string name = paths::baseName(f.first[i]);
        EXPECT_TRUE(contains(dry.msg, "\r\n- " + name + " | ")) << dry.msg;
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
    ASSERT_TRUE(no.err);
    EXPECT_EQ(no.err.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(no.err.text(), "사용자가 백업 정리를 취소했습니다");
    EXPECT_EQ(shown, dry.msg);
    EXPECT_EQ(asked.rfind("위 목록의 오래된 백업 2개를 지웁니다 (", 0), 0u) << asked;
    EXPECT_TRUE(contains(asked, "계속하시겠습니까?")) << asked;
    EXPECT_EQ(treeListing(f.installerDir), before);

    // A yes: exactly those go; the strangers stay byte for byte.
    workResult yes = clean(f, 2, false, true);
    ASSERT_FALSE(yes.err) << yes.err.text() << yes.msg;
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
    ASSERT_FALSE(again.err);
    EXPECT_EQ(again.msg.rfind("지울 오래된 백업이 없습니다 (대상마다 최신 2개와 모드를 처음 설치하기 전의 백업은 "
                              "남깁니다). 검증된 백업 5개, 모두 ",
                              0),
              0u)
        << again.msg;
    EXPECT_EQ(askedAgain, "");
}

// Cut short after the rename, the backup is out of the listing and never
// half listed; the next cleanup finishes it. A rename that fails leaves the
// backup whole and listed, and says so.
TEST(CleanBackups, CutShortRemoval_NotListed_FinishedNextTime_FailedRenameKeepsTheBackup) {
    CleanScene f("clean cut short");
    ASSERT_EQ(f.first.size(), 5u);
    const std::string oldest = paths::baseName(f.first[1]);
    // The removal of one copy fails, once.
    bool failedOnce = false;
    fs::setFaultHook([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Remove && !failedOnce && contains(path, oldest + ".deleting\\")) {
            failedOnce = true;
            return makeError("injected remove failure");
        }
        return Status::ok();
    });
    workResult cut = clean(f, 3, false, true);
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(failedOnce);
    ASSERT_FALSE(cut.err) << cut.err.text();
    EXPECT_TRUE(contains(cut.msg, "\r\n주의: 백업 목록에서는 빠졌지만 다 지우지 못했습니다: " + oldest +
                                      ".deleting (injected remove failure). 다음 정리 때 마저 지웁니다"))
        << cut.msg;
    EXPECT_TRUE(testsupport::pathExists(f.backups + "\\" + oldest + ".deleting"));
    // Its complete marker and manifest may still be there: it is not listed all the same.
    for (const auto& n : f.listed()) EXPECT_NE(n.find(oldest), 0u) << n;

    workResult next = clean(f, 3, false, true);
    ASSERT_FALSE(next.err) << next.err.text();
    EXPECT_FALSE(testsupport::pathExists(f.backups + "\\" + oldest + ".deleting"));

    // Now a rename that fails: the backup stays whole and listed.
    const auto listedBefore = f.listed();
    const std::string victim = paths::baseName(f.first[2]);
    const auto whole = treeListing(f.first[2]);
    fs::setFaultHook([&](fs::Op op, const std::string& path) -> Status {
        if (op == fs::Op::Rename && paths::baseName(path) == victim) return makeError("injected rename failure");
        return Status::ok();
    });
    workResult refused = clean(f, 2, false, true);
    fs::setFaultHook(nullptr);
    ASSERT_TRUE(refused.err);
    EXPECT_EQ(refused.err.text(), "오래된 백업 1개를 지우지 못했습니다. 그 백업은 그대로 남아 있습니다");
    EXPECT_TRUE(contains(refused.msg, "지우지 못한 백업: " + victim + " (injected rename failure)")) << refused.msg;
    EXPECT_EQ(treeListing(f.first[2]), whole);
    EXPECT_TRUE(contains(testsupport::readBytes(f.first[2] + "\\BACKUP_COMPLETE.txt"), "Verified"));
    std::vector<std::string> listedAfter = f.listed();
    EXPECT_NE(std::find(listedAfter.begin(), listedAfter.end(), victim), listedAfter.end());
}
