/*
 * Tests the check of the installer's source folder and the fingerprint that later proves it
 * unchanged. Most tests copy a demo source into a fresh temp folder, damage or touch it, and
 * compare the exact text that comes back. ValidateSource must pass first: it fills the context
 * with the fingerprint and stamps that RecheckSource compares against later. ValidateSourceWindows
 * is a separate check that refuses folders reached through links. The later tests repeat this for
 * the optional controller layouts, which must be present as a whole or not at all.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/layouts/restart_order.h"
#include "installer/places/source.h"
#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/plan_fixtures.h"
#include "tests/test_support.h"

using namespace d2r;
using planfix::under;
using testsupport::TempDir;

namespace {

const std::string kChanged = "검사 후 설치 원본이 변경되었습니다. 다시 [검사]를 실행하세요";
// Relative to the installer folder, not to its data folder, so it can go straight into a Damage
// row.
const std::string kQuickRestart = "data/global/ui/layouts/quickrestarthudhd.json";

// A demo source in a fresh folder with a Korean name.
struct DemoSource {
    // The members are initialized in the order they are declared, and each one uses the one before
    // it, so they must not be reordered.
    TempDir dir{"원본"};
    std::string installerDir = dir / "설치기";
    SourceContext ctx = planfix::copyDemoSource(installerDir);
    std::string path(const std::string& rel) const { return under(installerDir, rel); }
};

// Every one of the 23 fingerprinted files: key and path, in key order.
std::vector<std::pair<std::string, std::string>> fingerprintFiles(const SourceContext& ctx) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : requiredSourceFiles()) out.emplace_back("data/" + r, under(ctx.DataDir, r));
    for (const auto& r : vanillaFiles()) out.emplace_back("vanilla/" + r, under(ctx.VanillaDir, r));
    for (const auto& r : pauseLayoutFiles()) out.emplace_back("esc/" + r, under(ctx.VariantEscDir, r));
    // Pairs sort by key first, so the groups come out as data/, esc/, vanilla/, whatever order the
    // loops ran in. The keys are labels and not real paths: "esc/" stands for files in
    // variants/esc_on/data.
    std::sort(out.begin(), out.end());
    return out;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failure it returns an empty
// string, so the caller goes on and compares against that.
std::string fingerprintOf(const SourceContext& ctx) {
    auto fp = sourceFingerprint(ctx);
    EXPECT_TRUE(fp.isOk()) << fp.error().text;
    return fp.isOk() ? fp.value() : std::string();
}

// The "<parsed>" marker keeps a row honest: if the damaged text were to parse after all, the
// expected message would contain the marker and the comparison would fail.
std::string parseAnyError(const std::string& text) {
    auto r = parseJSONCAny(text);
    return r.isOk() ? std::string("<parsed>") : r.error().text;
}

// The demo's quick-restart layout with the hell button on top.
std::string hellFirstQuickRestart(const std::string& demo) {
    std::string t = demo;
    // Both positions are looked up before anything is replaced, since after the first replacement
    // the text would hold the same y twice. Old and new text are both 8 characters long, so the
    // other position stays valid. The normal button ends at 335 and the hell button at 185. If
    // either text were absent, replace would throw on npos.
    auto a = t.find("\"y\": 185"), b = t.find("\"y\": 335");
    t.replace(b, 8, "\"y\": 185");
    t.replace(a, 8, "\"y\": 335");
    return t;
}

}  // namespace

// Only joins names, so the folders need not exist. The fingerprint stays empty until
// ValidateSource fills it.
TEST(NewSourceContext, Folders_JoinedFromExeDir_FingerprintEmpty) {
    SourceContext ctx = newSourceContext("C:\\게임\\설치기");
    EXPECT_EQ(ctx.ExeDir, "C:\\게임\\설치기");
    EXPECT_EQ(ctx.DataDir, "C:\\게임\\설치기\\data");
    EXPECT_EQ(ctx.VanillaDir, "C:\\게임\\설치기\\installer_sources\\vanilla");
    EXPECT_EQ(ctx.VariantEscDir, "C:\\게임\\설치기\\variants\\esc_on\\data");
    EXPECT_TRUE(ctx.Fingerprint.empty());
}

TEST(ValidateSource, DemoSource_Passes_FingerprintStored) {
    DemoSource s;
    auto st = ValidateSource(s.ctx);
    ASSERT_TRUE(st.isOk()) << st.text();
    // A SHA-256 digest written as hex: 32 bytes, 64 characters.
    EXPECT_EQ(s.ctx.Fingerprint.size(), 64u);
    EXPECT_EQ(s.ctx.Fingerprint, fingerprintOf(s.ctx));
    auto win = ValidateSourceWindows(s.ctx);
    EXPECT_TRUE(win.isOk()) << win.text();
}

// One damaged source per row. Every change is applied to a fresh demo copy;
// the expected text is built from the reader's own message where one is
// nested, so the row checks which step failed and how it was wrapped.
struct Damage {
    enum Kind { Remove, Write, MakeDir } kind;
    std::string rel;  // under the executable's folder
    // Read for Write only; the default lets Remove and MakeDir rows leave it out.
    std::string data = {};
};
struct SourceCase {
    const char* name;
    // Applied in the order listed, so a row can remove a file and then put a folder of the same
    // name in its place.
    std::vector<Damage> damage;
    std::string want;  // "" = passes
};

// The rows with two kinds of damage pin the order of the checks: required files, their JSON, the
// vanilla files, the ESC variant, then the signature of the quick-restart layout. Moving a check
// in ValidateSource changes which message wins and fails a row here.
TEST(ValidateSource, DamagedSources_FirstFailingCheckReported) {
    std::string demoHud =
        testsupport::readBytes(testsupport::demoSourceDir() + "\\data\\global\\ui\\layouts\\quickrestarthudhd.json");
    // Without the demo text, the find calls used to build the rows below would give npos and
    // replace would throw in the middle of the table.
    ASSERT_FALSE(demoHud.empty()) << "demo source not found";
    const std::string badJson = "{ \"name\": \"x\", ";
    const std::string openComment = "{ /* never closed";
    const std::string hudRel = "global/ui/layouts/hudpanelhd.json";
    const std::string pauseRel = "global/ui/layouts/pauselayouthd.json";
    const std::string gardenRel = "global/ui/layouts/pauselayoutgardenhd.json";
    // The reader's bare message for a top level that is not an object. The row using it expects no
    // file name or prefix around it.
    auto nonObjectError = [] {
        auto r = parseJSONC("[1, 2]");
        return r.isOk() ? std::string("<parsed>") : r.error().text;
    }();

    // Order among required files is by bytes: '_' (0x5F) sorts before 'h' (0x68), so
    // quickcreategame_nmhd.json is named before quickcreategamehd.json. Missing and empty files
    // are found in the same pass: an emptied power_exit.sprite is reported although
    // restart_hell.sprite, which sorts after it, is gone.
    const std::vector<SourceCase> cases = {
        {"no data folder", {{Damage::Remove, "data"}}, "EXE 옆 data 폴더를 찾을 수 없습니다"},
        {"data is a file", {{Damage::Remove, "data"}, {Damage::Write, "data", "x"}},
         "EXE 옆 data 폴더를 찾을 수 없습니다"},
        {"several missing: first by bytes",
         {{Damage::Remove, "data/hd/global/ui/panel/quick_restart/restart_normal.sprite"},
          {Damage::Remove, "data/global/ui/layouts/quickexitactionhd.json"},
          {Damage::Remove, "data/" + hudRel}},
         "필수 source 누락: data/global/ui/layouts/hudpanelhd.json"},
        {"underscore sorts before h",
         {{Damage::Remove, "data/global/ui/layouts/quickcreategamehd.json"},
          {Damage::Remove, "data/global/ui/layouts/quickcreategame_nmhd.json"}},
         "필수 source 누락: data/global/ui/layouts/quickcreategame_nmhd.json"},
        {"layouts before sprites",
         {{Damage::Remove, "data/hd/global/ui/panel/quick_exit/power_exit.lowend.sprite"},
          {Damage::Remove, "data/global/ui/layouts/quickrestartnormalactionhd.json"}},
         "필수 source 누락: data/global/ui/layouts/quickrestartnormalactionhd.json"},
        {"missing before a later empty file",
         {{Damage::Write, "data/hd/global/ui/panel/quick_exit/power_exit.sprite", ""},
          {Damage::Remove, "data/hd/global/ui/panel/quick_restart/restart_hell.sprite"}},
         "잘못된 source 파일: data/hd/global/ui/panel/quick_exit/power_exit.sprite"},
        {"empty sprite", {{Damage::Write, "data/hd/global/ui/panel/quick_restart/restart_hell.sprite", ""}},
         "잘못된 source 파일: data/hd/global/ui/panel/quick_restart/restart_hell.sprite"},
        {"required file is a folder",
         {{Damage::Remove, "data/global/ui/layouts/quickexithudhd.json"},
          {Damage::MakeDir, "data/global/ui/layouts/quickexithudhd.json"}},
         "잘못된 source 파일: data/global/ui/layouts/quickexithudhd.json"},
        {"required layout does not parse", {{Damage::Write, "data/global/ui/layouts/quickexithudhd.json", badJson}},
         "JSON 파싱 실패 data/global/ui/layouts/quickexithudhd.json: " + parseAnyError(badJson)},
        {"required layout with open comment",
         {{Damage::Write, "data/global/ui/layouts/quickcreategamehd.json", openComment}},
         "JSON 파싱 실패 data/global/ui/layouts/quickcreategamehd.json: unterminated block comment"},
        {"required parse error before vanilla",
         {{Damage::Write, "data/global/ui/layouts/quickexithudhd.json", badJson},
          {Damage::Remove, "installer_sources/vanilla/" + hudRel}},
         "JSON 파싱 실패 data/global/ui/layouts/quickexithudhd.json: " + parseAnyError(badJson)},
        {"vanilla missing", {{Damage::Remove, "installer_sources/vanilla/" + hudRel}},
         "runtime vanilla 누락: installer_sources/vanilla/global/ui/layouts/hudpanelhd.json"},
        {"vanilla empty is missing, not a parse error", {{Damage::Write, "installer_sources/vanilla/" + pauseRel, ""}},
         "runtime vanilla 누락: installer_sources/vanilla/global/ui/layouts/pauselayouthd.json"},
        {"vanilla is a folder",
         {{Damage::Remove, "installer_sources/vanilla/" + gardenRel},
          {Damage::MakeDir, "installer_sources/vanilla/" + gardenRel}},
         "runtime vanilla 누락: installer_sources/vanilla/global/ui/layouts/pauselayoutgardenhd.json"},
        {"vanilla does not parse", {{Damage::Write, "installer_sources/vanilla/" + gardenRel, badJson}},
         "바닐라 JSON 파싱 실패 global/ui/layouts/pauselayoutgardenhd.json: " + parseAnyError(badJson)},
        {"vanilla before ESC variant",
         {{Damage::Remove, "variants/esc_on/data/" + pauseRel},
          {Damage::Write, "installer_sources/vanilla/" + pauseRel, badJson}},
         "바닐라 JSON 파싱 실패 global/ui/layouts/pauselayouthd.json: " + parseAnyError(badJson)},
        {"ESC variant empty", {{Damage::Write, "variants/esc_on/data/" + gardenRel, ""}},
         "ESC variant 누락: variants/esc_on/data/global/ui/layouts/pauselayoutgardenhd.json"},
        {"ESC variant missing", {{Damage::Remove, "variants"}},
         "ESC variant 누락: variants/esc_on/data/global/ui/layouts/pauselayouthd.json"},
        {"ESC variant does not parse", {{Damage::Write, "variants/esc_on/data/" + pauseRel, openComment}},
         "ESC variant JSON 파싱 실패 global/ui/layouts/pauselayouthd.json: unterminated block comment"},
        {"ESC variant before signature",
         {{Damage::Write, "variants/esc_on/data/" + gardenRel, badJson},
          {Damage::Write, kQuickRestart, "{\"name\": \"Other\"}"}},
         "ESC variant JSON 파싱 실패 global/ui/layouts/pauselayoutgardenhd.json: " + parseAnyError(badJson)},
        {"quick-restart HUD must be an object", {{Damage::Write, kQuickRestart, "[1, 2]"}}, nonObjectError},
        {"signature differs in case only",
         {{Damage::Write, kQuickRestart, [&] {
               // 17 is the length of the name with its two quotes. Only the first letter changes,
               // which shows that the signature is compared with regard to case.
               std::string t = demoHud;
               t.replace(t.find("\"QuickRestartHud\""), 17, "\"quickRestartHud\"");
               return t;
           }()}},
         "quickrestarthudhd.json signature 불일치"},
        {"signature not a string", {{Damage::Write, kQuickRestart, "{\"name\": 7, \"children\": []}"}},
         "quickrestarthudhd.json signature 불일치"},
        {"signature absent for top-level null", {{Damage::Write, kQuickRestart, "null"}},
         "quickrestarthudhd.json signature 불일치"},
        {"buttons in hell_to_normal order", {{Damage::Write, kQuickRestart, hellFirstQuickRestart(demoHud)}},
         "기본 재시작 배열 오류: quickRestartNormalBtn y=335 want 185"},
        {"buttons missing", {{Damage::Write, kQuickRestart, "{\"name\": \"QuickRestartHud\"}"}},
         "기본 재시작 배열 오류: children missing"},
        // Step 2 takes any JSON value; only the quick-restart HUD must be an object.
        {"required layout as array passes", {{Damage::Write, "data/global/ui/layouts/quickcreategamehd.json", "[1,]"}},
         ""},
        {"required layout as number passes",
         {{Damage::Write, "data/global/ui/layouts/quickexitactionhd.json", "// n\n42"}}, ""},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each row, so no damage carries over to the next.
        DemoSource s;
        for (const auto& d : c.damage) {
            switch (d.kind) {
                case Damage::Remove:
                    testsupport::removeTree(s.path(d.rel));
                    break;
                case Damage::Write:
                    testsupport::writeBytes(s.path(d.rel), d.data);
                    break;
                case Damage::MakeDir:
                    testsupport::makeDirs(s.path(d.rel));
                    break;
            }
        }
        auto st = ValidateSource(s.ctx);
        if (c.want.empty()) {
            EXPECT_TRUE(st.isOk()) << st.text();
            // A fingerprint is stored for a source that passes, even one whose layouts are an
            // array or a number.
            EXPECT_EQ(s.ctx.Fingerprint.size(), 64u);
        } else {
            ASSERT_FALSE(st.isOk());
            EXPECT_EQ(st.text(), c.want);
            // A refused source leaves the context without a fingerprint, so there is nothing a
            // later recheck could match.
            EXPECT_TRUE(s.ctx.Fingerprint.empty());
        }
    }
}

// A source folder reached through a link is read fine, but refused by the
// Windows check, which names the link.
TEST(ValidateSourceWindows, FolderReachedThroughSymlink_PassesValidateFailsWindows) {
    // Links at different depths, from a top folder down to a sprite folder, so the Windows check
    // has to look at inner folders too and not just at the installer's direct children.
    const std::vector<std::string> linked = {"data", "installer_sources", "variants/esc_on",
                                             "data/hd/global/ui/panel/quick_restart"};
    for (const auto& rel : linked) {
        SCOPED_TRACE(rel);
        TempDir dir("링크");
        std::string installerDir = dir / "설치기";
        testsupport::copyTree(testsupport::demoSourceDir(), installerDir);
        std::string link = under(installerDir, rel);
        std::string real = dir / "실제";
        // The content moves out to another folder and the link takes the old place, so every path
        // in the context still leads to the same bytes.
        testsupport::copyTree(link, real);
        testsupport::removeTree(link);
        // Skips where such links cannot be made. A skip leaves the whole test, so the remaining
        // rows do not run either.
        if (!testsupport::makeUnixSymlink(real, link)) GTEST_SKIP() << "no Unix symlinks here";

        SourceContext ctx = newSourceContext(installerDir);
        auto st = ValidateSource(ctx);
        ASSERT_TRUE(st.isOk()) << st.text();
        auto win = ValidateSourceWindows(ctx);
        ASSERT_FALSE(win.isOk());
        // The text names the link itself, neither the folder it leads to nor a file below it.
        EXPECT_EQ(win.text(), "junction/symlink/reparse 경로는 사용할 수 없습니다: " + link);
    }
}

// An installer unpacked below a link (a Downloads folder that CrossOver or
// Proton links elsewhere) is refused as well, and the refusal names the
// installer folder's real path, where the same installer passes.
TEST(ValidateSourceWindows, InstallerBelowLink_RefusedNamingTheRealFolderThatPasses) {
    TempDir dir("링크 아래");
    const std::string real = dir / "실제 다운로드", link = dir / "Downloads";
    testsupport::copyTree(testsupport::demoSourceDir(), real + "\\설치기");
    if (!testsupport::makeUnixSymlink(real, link)) GTEST_SKIP() << "no Unix symlinks here";
    // Expected text has to be in the spelling the refusal prints, so the path is made full and
    // then put through longPathSpelling. The temp folder's own path may be spelled differently.
    const std::string realInstaller = longPathSpelling(fs::fullPath(real + "\\설치기").value());

    SourceContext through = newSourceContext(link + "\\설치기");
    ASSERT_TRUE(ValidateSource(through).isOk());
    auto refused = ValidateSourceWindows(through);
    ASSERT_FALSE(refused.isOk());
    // Unlike a link inside the installer folder, one above it can be avoided by running from the
    // real path, so here the text goes on with that path and advice.
    EXPECT_EQ(refused.text(), "junction/symlink/reparse 경로는 사용할 수 없습니다: " + fs::fullPath(link).value() +
                                  ". 설치기 폴더의 실제 경로: " + realInstaller +
                                  ". 설치기는 그 경로에서 동작합니다: 설치기를 그 폴더로 옮기거나 그곳에 압축을 풀어 "
                                  "실행하세요");

    // Follows the refusal's own advice: the path it names must pass both checks.
    SourceContext there = newSourceContext(realInstaller);
    ASSERT_TRUE(ValidateSource(there).isOk());
    EXPECT_TRUE(ValidateSourceWindows(there).isOk());
}

TEST(SourceFingerprint, KeyZeroContentZero_OverAll23FilesInKeyOrder) {
    DemoSource s;
    auto files = fingerprintFiles(s.ctx);
    // Pins the number of files for a source without controller layouts. Adding a file to one of
    // the lists changes the fingerprint and must be reflected here.
    ASSERT_EQ(files.size(), 23u);
    std::string stream;
    // Rebuilds the hashed stream by hand as key, NUL, content, NUL for each file. The NULs mark
    // where a key ends and its content begins; without them "ab" + "c" and "a" + "bc" would give
    // the same stream.
    for (const auto& [key, path] : files) {
        std::string content = testsupport::readBytes(path);
        ASSERT_FALSE(content.empty()) << path;
        stream += key;
        stream.push_back('\0');
        stream += content;
        stream.push_back('\0');
    }
    std::string fp = fingerprintOf(s.ctx);
    EXPECT_EQ(fp, hashBytes(stream));
    // A second run over the same files must give the same value.
    EXPECT_EQ(fp, fingerprintOf(s.ctx));
    // Only the folders count, not a fingerprint already in the context.
    s.ctx.Fingerprint = "stale";
    EXPECT_EQ(fingerprintOf(s.ctx), fp);
}

TEST(SourceFingerprint, AnyByteOfAnyFile_ChangesValue) {
    DemoSource s;
    const std::string base = fingerprintOf(s.ctx);
    // Starts with the untouched value, so each changed value must differ from that one and from
    // those of all files before it. With 23 files, 24 different values are needed.
    std::set<std::string> seen{base};
    for (const auto& [key, path] : fingerprintFiles(s.ctx)) {
        SCOPED_TRACE(key);
        std::string original = testsupport::readBytes(path);
        std::string changed = original;
        // Flips the lowest bit of the middle byte. The size stays the same, so only reading the
        // content can reveal the change. A layout may no longer parse after this, which does not
        // matter here because the fingerprint is taken over raw bytes.
        changed[changed.size() / 2] ^= 0x01;
        testsupport::writeBytes(path, changed);
        std::string fp = fingerprintOf(s.ctx);
        EXPECT_TRUE(seen.insert(fp).second) << "value repeated";
        // Put back before the next round, so that each value comes from one changed file alone.
        testsupport::writeBytes(path, original);
    }
    // The files have all been rewritten by now, yet the same bytes give the first value again.
    EXPECT_EQ(fingerprintOf(s.ctx), base);
}

// The keys and the contents are the same as before as two sets; only which content belongs to
// which key differs. A hash over the contents in some sorted order would miss this. The test
// relies on the two demo sprites being different.
TEST(SourceFingerprint, SwappedContents_ChangeValue) {
    DemoSource s;
    const std::string base = fingerprintOf(s.ctx);
    std::string a = s.path("data/hd/global/ui/panel/quick_restart/restart_hell.sprite");
    std::string b = s.path("data/hd/global/ui/panel/quick_restart/restart_normal.sprite");
    std::string ca = testsupport::readBytes(a), cb = testsupport::readBytes(b);
    testsupport::writeBytes(a, cb);
    testsupport::writeBytes(b, ca);
    EXPECT_NE(fingerprintOf(s.ctx), base);
}

TEST(SourceFingerprint, TimestampsAndOtherFiles_LeaveValueUnchanged) {
    DemoSource s;
    const std::string base = fingerprintOf(s.ctx);
    FILETIME old{};
    // The third field is the day of the week, which SystemTimeToFileTime ignores, so 0 need not
    // fit the date.
    SYSTEMTIME sys{2001, 2, 0, 3, 4, 5, 6, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&sys, &old));
    for (const auto& [key, path] : fingerprintFiles(s.ctx)) {
        // The right to write attributes is enough for SetFileTime and leaves the content alone.
        // OPEN_EXISTING makes a wrong path fail here instead of creating an empty file.
        HANDLE h = CreateFileW(wide(path)->c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        // EXPECT and not ASSERT, so that a failure still reaches CloseHandle.
        EXPECT_TRUE(SetFileTime(h, &old, &old, &old));
        CloseHandle(h);
    }
    // The value comes from fixed lists of names and not from a folder listing, so strays do not
    // count. The hudpanelhd.json written below is a listed name in the vanilla folder, but not in
    // the ESC variant folder.
    testsupport::writeBytes(s.path("data/global/ui/layouts/extra.json"), "{}");
    testsupport::writeBytes(s.path("data/readme.txt"), "hello");
    testsupport::writeBytes(s.path("installer_sources/vanilla/global/ui/layouts/other.json"), "{}");
    testsupport::writeBytes(s.path("variants/esc_on/data/global/ui/layouts/hudpanelhd.json"), "{}");
    testsupport::writeBytes(s.path("설명서.txt"), "안녕");
    EXPECT_EQ(fingerprintOf(s.ctx), base);
}

TEST(RecheckSource, Unchanged_Ok_EditedSprite_ChangedMessage) {
    DemoSource s;
    ASSERT_TRUE(ValidateSource(s.ctx).isOk());
    // A copy, as a caller would keep it from the inspection until the install.
    const std::string stored = s.ctx.Fingerprint;
    EXPECT_TRUE(RecheckSource(stored, s.ctx).isOk());

    // Compared as exact text: the same digest in capitals is a change.
    std::string upper = stored;
    // The digest is plain ASCII hex, so toupper changes its letters and leaves the digits.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return (char)std::toupper(c); });
    auto caps = RecheckSource(upper, s.ctx);
    ASSERT_FALSE(caps.isOk());
    EXPECT_EQ(caps.text(), kChanged);

    testsupport::writeBytes(s.path("data/hd/global/ui/panel/quick_exit/power_exit.sprite"), "edited sprite");
    auto st = RecheckSource(stored, s.ctx);
    ASSERT_FALSE(st.isOk());
    EXPECT_EQ(st.text(), kChanged);
    // The kind lets a caller recognise a changed source without comparing the Korean text.
    EXPECT_EQ(st.error().kind, ErrorKind::SourceChanged);
}

TEST(RecheckSource, DeletedFile_ReadErrorNotChangedMessage) {
    DemoSource s;
    ASSERT_TRUE(ValidateSource(s.ctx).isOk());
    std::string path = s.path("installer_sources/vanilla/global/ui/layouts/pauselayouthd.json");
    testsupport::removeTree(path);
    auto st = RecheckSource(s.ctx.Fingerprint, s.ctx);
    ASSERT_FALSE(st.isOk());
    EXPECT_NE(st.text(), kChanged);
    EXPECT_TRUE(st.error().notFound()) << st.text();
    // Its own text, but still a changed source: the install asks for a new inspection.
    EXPECT_EQ(st.error().kind, ErrorKind::SourceChanged);
    // Reads the same missing path directly to get the system's error text, which RecheckSource
    // must pass on as it is, with no prefix.
    auto direct = fs::readFile(path);
    ASSERT_FALSE(direct.isOk());
    EXPECT_EQ(st.text(), direct.error().text);
}

namespace {

// The demo source as it ships, with its controller layouts.
struct ControllerSource {
    TempDir dir{"컨트롤러원본"};
    std::string installerDir = dir / "설치기";
    // Runs after installerDir is set, as the members are initialized in the order declared. The
    // copy comes first, so the context never points at an empty folder.
    SourceContext ctx = [this] {
        testsupport::copyTree(testsupport::demoControllerSourceDir(), installerDir);
        return newSourceContext(installerDir);
    }();
    std::string path(const std::string& rel) const { return under(installerDir, rel); }
};

// The controller family's files as the installer folder holds them.
std::vector<std::string> controllerFamilyPaths() {
    std::vector<std::string> out{"data/" + controllerTwin(rel::kHudPanel)};
    for (const auto& r : controllerVanillaFiles()) out.push_back("installer_sources/vanilla/" + r);
    for (const auto& r : controllerPauseLayoutFiles()) out.push_back("variants/esc_on/data/" + r);
    return out;
}

}  // namespace

TEST(ControllerFamily, WholeFamily_PassesAndIsCarried_FingerprintCoversEveryFile) {
    ControllerSource s;
    ASSERT_FALSE(ValidateSource(s.ctx).failed()) << ValidateSource(s.ctx).text();
    ASSERT_FALSE(ValidateSourceWindows(s.ctx).failed());
    EXPECT_TRUE(s.ctx.Controller);
    // The dedicated layouts found as controller twins, each with the name its JSON must carry. The
    // demo holds two of them; they are not part of controllerFamilyPaths because they are
    // optional.
    ASSERT_EQ(s.ctx.ControllerLayouts.size(), 2u);
    EXPECT_EQ(s.ctx.ControllerLayouts[0].rel, "global/ui/layouts/controller/quickexithudhd.json");
    EXPECT_EQ(s.ctx.ControllerLayouts[0].signature, "QuickExitHud");
    EXPECT_EQ(s.ctx.ControllerLayouts[1].rel, "global/ui/layouts/controller/quickrestarthudhd.json");
    EXPECT_EQ(s.ctx.ControllerLayouts[1].signature, "QuickRestartHud");
    // The mouse file and its controller twin; the pause layouts below double from two to four in
    // the same way.
    EXPECT_EQ(hudPanelFilesOf(s.ctx).size(), 2u);
    EXPECT_EQ(pauseLayoutFilesOf(s.ctx).size(), 4u);

    // The same source without the family has the value of the 23 files alone.
    DemoSource mouse;
    ASSERT_FALSE(ValidateSource(mouse.ctx).failed());
    EXPECT_FALSE(mouse.ctx.Controller);
    EXPECT_NE(s.ctx.Fingerprint, mouse.ctx.Fingerprint);

    std::vector<std::string> files = controllerFamilyPaths();
    // The dedicated twins are added by hand, because the fingerprint must cover them as well once
    // they are present.
    files.push_back("data/global/ui/layouts/controller/quickexithudhd.json");
    files.push_back("data/global/ui/layouts/controller/quickrestarthudhd.json");
    for (const auto& rel : files) {
        SCOPED_TRACE(rel);
        const std::string before = testsupport::readBytes(s.path(rel));
        // A trailing space leaves the JSON valid, so a recheck that only parsed or validated would
        // accept it. The hash must notice it.
        testsupport::writeBytes(s.path(rel), before + " ");
        EXPECT_NE(fingerprintOf(s.ctx), s.ctx.Fingerprint);
        EXPECT_EQ(RecheckSource(s.ctx.Fingerprint, s.ctx).text(), kChanged);
        // Restoring the bytes must bring the stored value back, which also shows that the next
        // file is tested alone.
        testsupport::writeBytes(s.path(rel), before);
        EXPECT_EQ(fingerprintOf(s.ctx), s.ctx.Fingerprint);
    }
    // A twin added after the inspection is a changed source too.
    const std::string added = s.path("data/global/ui/layouts/controller/quickexitactionhd.json");
    // The added file is a valid layout and no inspected file was touched. Comparing only the files
    // known at the inspection would miss it, so the recheck has to look for new twins too.
    testsupport::writeBytes(added, testsupport::readBytes(s.path("data/global/ui/layouts/quickexitactionhd.json")));
    EXPECT_EQ(RecheckSource(s.ctx.Fingerprint, s.ctx).text(), kChanged);
}

TEST(ControllerFamily, PartOfTheFamily_RefusedNamingEveryMissingFile) {
    const std::vector<std::string> family = controllerFamilyPaths();
    // Which of the family's files the source lacks, by index; a twin alone counts as a part too.
    const std::vector<std::vector<size_t>> cases = {{0}, {1, 2, 3}, {4, 5}, {0, 2, 5}, {0, 1, 2, 3, 4}};
    // The refusal must come before the checks of each folder: a missing controller vanilla file
    // gives this text and not the "runtime vanilla" one. The last row leaves a single family file,
    // and that still counts as a part.
    for (const auto& gone : cases) {
        ControllerSource s;
        std::string want = "설치 원본에 컨트롤러 레이아웃이 일부만 있습니다. 없는 파일: ";
        for (size_t i = 0; i < gone.size(); ++i) {
            // Demands a successful delete, so an index whose file the demo does not hold fails
            // here and not as a puzzling text mismatch.
            ASSERT_EQ(DeleteFileW(wide(s.path(family[gone[i]]))->c_str()), TRUE) << family[gone[i]];
            // Puts a comma before each name but the first: {0, 2, 5} gives the three paths joined
            // by ", ".
            want += (i ? ", " : "") + family[gone[i]];
        }
        want += "\r\n컨트롤러 레이아웃은 모두 넣거나 모두 빼야 합니다";
        SCOPED_TRACE(want);
        EXPECT_EQ(ValidateSource(s.ctx).text(), want);
        // As with other refusals, no fingerprint is left behind.
        EXPECT_TRUE(s.ctx.Fingerprint.empty());
    }
    {
        // Only a twin of a dedicated layout: every file of the family is named.
        DemoSource s;
        // The source had no controller files at all; this single valid twin is enough to make the
        // whole family required.
        testsupport::writeBytes(s.path("data/global/ui/layouts/controller/quickexithudhd.json"),
                                testsupport::readBytes(s.path("data/global/ui/layouts/quickexithudhd.json")));
        std::string want = "설치 원본에 컨트롤러 레이아웃이 일부만 있습니다. 없는 파일: ";
        for (size_t i = 0; i < family.size(); ++i) want += (i ? ", " : "") + family[i];
        EXPECT_EQ(ValidateSource(s.ctx).text(), want + "\r\n컨트롤러 레이아웃은 모두 넣거나 모두 빼야 합니다");
    }
    {
        // An empty file of the family is as good as missing, as in the other folders.
        ControllerSource s;
        testsupport::writeBytes(s.path(family[4]), "");
        EXPECT_EQ(ValidateSource(s.ctx).text(), "설치 원본에 컨트롤러 레이아웃이 일부만 있습니다. 없는 파일: " + family[4] +
                                                    "\r\n컨트롤러 레이아웃은 모두 넣거나 모두 빼야 합니다");
    }
}

TEST(ControllerFamily, DamagedFamilyFiles_RefusedAsTheirMouseTwins) {
    // The wrappers match those of the mouse files, with controller/ in the path. A signature
    // differing in case only is refused here too, and the swapped buttons give y=335 where 185 is
    // wanted.
    const struct {
        const char* rel;
        std::string content;
        std::string want;
    } cases[] = {
        {"data/global/ui/layouts/controller/hudpanelhd.json", "{",
         "JSON 파싱 실패 data/global/ui/layouts/controller/hudpanelhd.json: " + parseAnyError("{")},
        {"installer_sources/vanilla/global/ui/layouts/controller/pauselayouthd.json", "{",
         "바닐라 JSON 파싱 실패 global/ui/layouts/controller/pauselayouthd.json: " + parseAnyError("{")},
        {"variants/esc_on/data/global/ui/layouts/controller/pauselayoutgardenhd.json", "[1,",
         "ESC variant JSON 파싱 실패 global/ui/layouts/controller/pauselayoutgardenhd.json: " + parseAnyError("[1,")},
        {"data/global/ui/layouts/controller/quickexithudhd.json", "{\"name\": \"SomeoneElsesHud\"}",
         "data/global/ui/layouts/controller/quickexithudhd.json signature 불일치"},
        {"data/global/ui/layouts/controller/quickrestarthudhd.json", "{\"name\": \"quickrestarthud\"}",
         "controller/quickrestarthudhd.json signature 불일치"},
        {"data/global/ui/layouts/controller/quickrestarthudhd.json",
         hellFirstQuickRestart(testsupport::readBytes(testsupport::demoControllerSourceDir() +
                                                      "\\data\\global\\ui\\layouts\\controller\\quickrestarthudhd.json")),
         "기본 재시작 배열 오류 (controller/quickrestarthudhd.json): quickRestartNormalBtn y=335 want 185"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        // A whole family to start from, so the damaged file is the one thing wrong and the check
        // for missing files does not answer first.
        ControllerSource s;
        testsupport::writeBytes(s.path(c.rel), c.content);
        EXPECT_EQ(ValidateSource(s.ctx).text(), c.want);
    }
}

// The recheck proves an unchanged source by its stamps, hashing nothing; a
// file whose time moved is hashed again (and passes while its bytes are the
// same), and an edit is caught whatever the stamps said.
TEST(RecheckSource, UnchangedStampsHashNothing_MovedTimeHashesAgain) {
    DemoSource s;
    ASSERT_TRUE(ValidateSource(s.ctx).isOk());
    // One stamp for each fingerprinted file; a file without one could not be proven unchanged
    // without hashing.
    ASSERT_EQ(s.ctx.Stamps.size(), fingerprintFiles(s.ctx).size());
    // The counter already includes what ValidateSource hashed, so only the difference across the
    // recheck says anything.
    uint64_t before = hashedByteCount();
    EXPECT_TRUE(RecheckSource(s.ctx.Fingerprint, s.ctx).isOk());
    EXPECT_EQ(hashedByteCount() - before, 0u);

    const std::string sprite = s.path("data/hd/global/ui/panel/quick_exit/power_exit.sprite");
    FILETIME old{};
    SYSTEMTIME sys{2001, 2, 0, 3, 4, 5, 6, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&sys, &old));
    HANDLE h = CreateFileW(wide(sprite)->c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Changes the times and not a byte, so the stamp no longer matches while the digest still
    // does. The recheck must fall back to hashing and then pass.
    EXPECT_TRUE(SetFileTime(h, &old, &old, &old));
    CloseHandle(h);
    before = hashedByteCount();
    EXPECT_TRUE(RecheckSource(s.ctx.Fingerprint, s.ctx).isOk());
    EXPECT_GT(hashedByteCount() - before, 0u);

    // Now the bytes differ as well, so hashing again cannot rescue the file and the stored
    // fingerprint no longer holds.
    testsupport::writeBytes(sprite, "edited sprite");
    auto st = RecheckSource(s.ctx.Fingerprint, s.ctx);
    ASSERT_FALSE(st.isOk());
    EXPECT_EQ(st.text(), kChanged);
}
