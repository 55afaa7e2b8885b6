#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "installer/store/backup.h"
#include "installer/store/backup_create.h"
#include "installer/store/backup_validate.h"
#include "installer/store/backup_verdicts.h"
#include "installer/store/state.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/wide.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testscene::restoreInto;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

const std::string kHud = "global/ui/layouts/hudpanelhd.json";
const std::string kSprite = "hd/global/ui/panel/quick_exit/power_exit.sprite";

FILETIME writeTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    EXPECT_TRUE(GetFileAttributesExW(wide(path)->c_str(), GetFileExInfoStandard, &d)) << path;
    return d.ftLastWriteTime;
}

void setWriteTime(const std::string& path, FILETIME t) {
    HANDLE h = CreateFileW(wide(path)->c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
}

FILETIME laterBy(FILETIME t, int64_t steps) {
    ULARGE_INTEGER u{{t.dwLowDateTime, t.dwHighDateTime}};
    u.QuadPart += steps;
    return FILETIME{u.LowPart, u.HighPart};
}

// A target with two files and one complete backup of them.
struct Scene : testscene::FileScene {
    std::string backup;
    Scene() : FileScene("verdicts") {
        writeBytes(at(kHud), "{\"hud\": \"before\"}\n");
        writeBytes(at(kSprite), std::string(300000, 's'));
        auto b = CreateBackup(installerDir, dataRoot, TargetModeKind::Mod, kBackupBeforeInstall, {kHud, kSprite},
                              newState(dataRoot));
        EXPECT_FALSE(b.status.failed()) << b.status.text();
        backup = b.folder;
    }
    std::string copy(const std::string& rel) const {
        std::string p = backup + "\\files\\" + rel;
        for (auto& c : p)
            if (c == '/') c = '\\';
        return p;
    }
    std::vector<std::string> listed() const {
        auto r = ListBackups(installerDir, "", std::nullopt);
        EXPECT_TRUE(r.isOk());
        return r.isOk() ? r.value() : std::vector<std::string>{};
    }
    // The bytes a listing hashed.
    uint64_t hashedByListing(std::vector<std::string>* out = nullptr) const {
        const uint64_t before = hashedByteCount();
        auto l = listed();
        if (out) *out = l;
        return hashedByteCount() - before;
    }
};

}  // namespace

TEST(RememberedVerdict, SecondListingHashesNothingAndListsTheSame) {
    Scene s;
    std::vector<std::string> first, second;
    EXPECT_GE(s.hashedByListing(&first), 300000u);  // the first one proves every copy
    ASSERT_EQ(first, std::vector<std::string>{s.backup});
    EXPECT_TRUE(fs::exists(backupVerdictsPath(s.installerDir)));
    EXPECT_EQ(s.hashedByListing(&second), 0u);
    EXPECT_EQ(second, first);
    // Only a file beside the backups: no backup folder holds anything new.
    EXPECT_FALSE(fs::exists(s.backup + "\\backup_verdicts.txt"));
}

// The record is trusted only while everything it names still matches: a copy
// changed by size, by time or by content (with a new time) is hashed again
// and the backup leaves the list; and whatever the list says, a restore
// hashes the copy and refuses the changed one.
TEST(RememberedVerdict, CopyChanged_VerifiedAgainNeverRestored) {
    struct Case {
        const char* name;
        std::function<void(const Scene&)> change;
        bool stillValid;  // the copy still holds its recorded bytes
    };
    const Case cases[] = {
        {"longer", [](const Scene& s) { writeBytes(s.copy(kSprite), std::string(300001, 's')); }, false},
        {"same size, other byte, new time",
         [](const Scene& s) {
             const FILETIME t = writeTimeOf(s.copy(kSprite));
             writeBytes(s.copy(kSprite), std::string(299999, 's') + "x");
             setWriteTime(s.copy(kSprite), laterBy(t, 10000000));
         },
         false},
        {"only the time", [](const Scene& s) { setWriteTime(s.copy(kSprite), laterBy(writeTimeOf(s.copy(kSprite)), 1)); },
         true},
    };
    for (const auto& c : cases) {
        Scene s;
        ASSERT_EQ(s.listed().size(), 1u) << c.name;
        c.change(s);
        std::vector<std::string> after;
        EXPECT_GE(s.hashedByListing(&after), 1u) << c.name;
        EXPECT_EQ(after.size(), c.stillValid ? 1u : 0u) << c.name;
        writeBytes(s.at(kHud), "{\"hud\": \"after\"}\n");
        auto st = restoreInto(s.installerDir, s.backup, s.dataRoot);
        if (c.stillValid) {
            EXPECT_FALSE(st.failed()) << c.name << ": " << st.text();
            EXPECT_EQ(readBytes(s.at(kHud)), "{\"hud\": \"before\"}\n") << c.name;
        } else {
            ASSERT_TRUE(st.failed()) << c.name;
            EXPECT_EQ(st.text(), "backup 파일 검증 실패: " + kSprite) << c.name;
            EXPECT_EQ(readBytes(s.at(kHud)), "{\"hud\": \"after\"}\n") << c.name;
        }
    }
}

// A copy edited in place with its time stamp put back looks unchanged to the
// list, which trusts its record; the restore hashes what it restores and
// refuses it before anything is written.
TEST(RememberedVerdict, CopyChangedWithTimePutBack_ListedButRestoreRefuses) {
    Scene s;
    ASSERT_EQ(s.listed().size(), 1u);
    const FILETIME t = writeTimeOf(s.copy(kSprite));
    writeBytes(s.copy(kSprite), "x" + std::string(299999, 's'));
    setWriteTime(s.copy(kSprite), t);
    std::vector<std::string> after;
    EXPECT_EQ(s.hashedByListing(&after), 0u);
    EXPECT_EQ(after.size(), 1u);
    writeBytes(s.at(kHud), "{\"hud\": \"after\"}\n");
    const uint64_t before = hashedByteCount();
    auto st = restoreInto(s.installerDir, s.backup, s.dataRoot);
    EXPECT_GE(hashedByteCount() - before, 1u);
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "backup 파일 검증 실패: " + kSprite);
    EXPECT_EQ(readBytes(s.at(kHud)), "{\"hud\": \"after\"}\n");
    // A full check, as the restore makes, is never taken from the record.
    auto full = validateManifest(s.backup, "", std::nullopt);
    ASSERT_FALSE(full.isOk());
}

// A restore of a backup the list proved from its record still hashes every
// copy it writes.
TEST(RememberedVerdict, RestoreHashesWhatItRestoresAfterARememberedListing) {
    Scene s;
    ASSERT_EQ(s.listed().size(), 1u);
    ASSERT_EQ(s.hashedByListing(), 0u);
    writeBytes(s.at(kSprite), "changed");
    const uint64_t before = hashedByteCount();
    auto st = restoreInto(s.installerDir, s.backup, s.dataRoot);
    ASSERT_FALSE(st.failed()) << st.text();
    EXPECT_GE(hashedByteCount() - before, 2u * 300000u);  // the copy's check, and the written file's
    EXPECT_EQ(readBytes(s.at(kSprite)), std::string(300000, 's'));
}

// A record that does not match, or is damaged, too large or not a file, is
// ignored: every copy is verified again and a changed copy is caught.
TEST(RememberedVerdict, RecordNotMatchingOrDamaged_EverythingVerifiedAgain) {
    struct Case {
        const char* name;
        std::function<void(const Scene&, const std::string& record)> spoil;
    };
    const Case cases[] = {
        {"garbage", [](const Scene&, const std::string& r) { writeBytes(r, "not a record"); }},
        {"cut short", [](const Scene&, const std::string& r) { writeBytes(r, readBytes(r).substr(0, 60)); }},
        {"too large", [](const Scene&, const std::string& r) { writeBytes(r, readBytes(r) + std::string(5 << 20, '#')); }},
        {"a folder", [](const Scene&, const std::string& r) {
             (void)fs::removeFile(r);
             testsupport::makeDirs(r);
         }},
        {"another time recorded",
         [](const Scene& s, const std::string& r) {
             BackupVerdicts v;
             ASSERT_TRUE(decodeBackupVerdicts(readBytes(r), v));
             for (auto& [name, verdict] : v)
                 for (auto& c : verdict.copies) c.lastWrite += 1;
             writeBytes(r, encodeBackupVerdicts(v));
         }},
        {"another manifest hash",
         [](const Scene&, const std::string& r) {
             BackupVerdicts v;
             ASSERT_TRUE(decodeBackupVerdicts(readBytes(r), v));
             for (auto& [name, verdict] : v) {
                 verdict.manifestSha256 = std::string(64, '0');
                 verdict.manifestWrite += 1;  // so that the manifest is hashed and compared
             }
             writeBytes(r, encodeBackupVerdicts(v));
         }},
    };
    for (const auto& c : cases) {
        Scene s;
        ASSERT_EQ(s.listed().size(), 1u) << c.name;
        // A copy changed in place, its time put back: only a hash can tell.
        const FILETIME t = writeTimeOf(s.copy(kSprite));
        writeBytes(s.copy(kSprite), "x" + std::string(299999, 's'));
        setWriteTime(s.copy(kSprite), t);
        c.spoil(s, backupVerdictsPath(s.installerDir));
        std::vector<std::string> after;
        EXPECT_GE(s.hashedByListing(&after), 1u) << c.name;
        EXPECT_TRUE(after.empty()) << c.name;
    }
}

TEST(BackupVerdictsRecord, RoundTripAndRefusals) {
    BackupVerdicts v;
    v["2024-01-02_030405.678_BeforeInstall"] = {123, 456, std::string(64, 'a'), {{kHud, 10, 20, std::string(64, 'b')}}};
    v["2024-01-02_030405.679_BeforeRestore"] = {7, 8, std::string(64, 'c'), {}};
    const std::string text = encodeBackupVerdicts(v);
    BackupVerdicts back;
    ASSERT_TRUE(decodeBackupVerdicts(text, back));
    EXPECT_EQ(back, v);
    const std::string bad[] = {
        "",
        text.substr(0, text.size() - 4),                      // no end
        text + "backup\tx\t1\t2\t" + std::string(64, 'a') + "\n",  // after the end
        "d2r backup verdicts 1\ncopy\ta\t1\t2\t" + std::string(64, 'a') + "\nend\n",  // a copy of no backup
        "d2r backup verdicts 1\nbackup\tx\t1\t2\t" + std::string(64, 'A') + "\nend\n",  // upper case
        "d2r backup verdicts 1\nbackup\tx\t-1\t2\t" + std::string(64, 'a') + "\nend\n",
        "d2r backup verdicts 2\nend\n",
    };
    for (const auto& b : bad) {
        BackupVerdicts out;
        EXPECT_FALSE(decodeBackupVerdicts(b, out)) << b;
    }
    // A name that the record's form cannot hold is not remembered.
    BackupVerdicts odd;
    odd["a\tb"] = {1, 2, std::string(64, 'a'), {}};
    BackupVerdicts none;
    ASSERT_TRUE(decodeBackupVerdicts(encodeBackupVerdicts(odd), none));
    EXPECT_TRUE(none.empty());
}

// Counting the backups of a target reads their manifests, no copy.
TEST(ManifestOnlyListing, CountsWithoutHashingAnyCopy) {
    Scene s;
    const uint64_t before = hashedByteCount();
    auto l = listVerifiedBackups(s.installerDir, s.dataRoot, std::nullopt, nullptr, CopyProof::ManifestOnly);
    EXPECT_EQ(hashedByteCount() - before, 0u);
    ASSERT_TRUE(l.isOk());
    ASSERT_EQ(l.value().size(), 1u);
    EXPECT_EQ(l.value()[0].manifest.Entries.size(), 2u);
    // An incomplete backup is not counted.
    (void)fs::removeFile(completeMarkerPath(s.backup));
    auto none = listVerifiedBackups(s.installerDir, s.dataRoot, std::nullopt, nullptr, CopyProof::ManifestOnly);
    ASSERT_TRUE(none.isOk());
    EXPECT_TRUE(none.value().empty());
}
