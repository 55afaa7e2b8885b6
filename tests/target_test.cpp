/*
 * Checks how the text typed for a target folder becomes one data root, and how that root is
 * compared and named. Most tests put real folders on disk, because resolution looks at what exists
 * there. The helper spellingsOf turns one existing path into others that Windows takes for the
 * same folder; the later tests send them through longPathSpelling, ResolveTarget,
 * ensureNotSameSourceTarget and sameDataRoot and expect one answer for them all. The mode tests
 * work on text alone.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "installer/places/target.h"
#include "platform/case_fold.h"
#include "platform/fs.h"
#include "platform/guards.h"
#include "platform/identity.h"
#include "platform/wide.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::TempDir;

namespace {

// A mods folder with a few mod layouts; names hold Korean text.
struct ModsFixture {
    TempDir dir{"target"};
    std::string mods;
    ModsFixture() {
        mods = fs::fullPath(dir / "게임\\mods").value();
        testsupport::makeDirs(mods + "\\X\\X.mpq\\data");
        testsupport::makeDirs(mods + "\\NoData\\NoData.mpq");
        testsupport::makeDirs(mods + "\\Upper\\UPPER.MPQ\\data");
        testsupport::makeDirs(mods + "\\Renamed\\Other.mpq");
        // Sits beside Other.mpq with a matching extension; if files counted as candidates, Renamed
        // would have two of them and be ambiguous.
        testsupport::writeBytes(mods + "\\Renamed\\Y.mpq", "a file, not a folder");
        testsupport::makeDirs(mods + "\\Two\\A.mpq");
        testsupport::makeDirs(mods + "\\Two\\B.mpq");
        testsupport::makeDirs(mods + "\\Empty");
        testsupport::makeDirs(mods + "\\Loose\\data");
        testsupport::makeDirs(mods + "\\Caps\\Caps.mpq\\DATA");
    }
};

}  // namespace

// The text may name the mod folder, its .mpq folder or the data folder, and the missing levels are
// filled in: "X" below the mods folder finds X.mpq inside and gains "\data". Blanks around the
// text, a trailing backslash and "." or ".." parts drop out.
TEST(ResolveTarget, ExistingModAtEveryLevel) {
    ModsFixture f;
    const std::string& m = f.mods;
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"  " + m + "\\X\\X.mpq\\data \t", m + "\\X\\X.mpq\\data"},
        {m + "\\X\\X.mpq", m + "\\X\\X.mpq\\data"},
        {m + "\\X\\X.mpq\\", m + "\\X\\X.mpq\\data"},
        {m + "\\X", m + "\\X\\X.mpq\\data"},
        {m + "\\NoData\\NoData.mpq", m + "\\NoData\\NoData.mpq\\data"},  // data need not exist yet
        {m + "\\Upper", m + "\\Upper\\UPPER.MPQ\\data"},                  // as the folder is spelled on disk
        {m + "\\Renamed", m + "\\Renamed\\Other.mpq\\data"},              // the one .mpq folder; the file Y.mpq does not count
        {m + "\\Caps\\Caps.mpq\\DATA", m + "\\Caps\\Caps.mpq\\DATA"},
        {m + "\\X\\.\\X.mpq\\..\\X.mpq\\data", m + "\\X\\X.mpq\\data"},
    };
    for (const auto& c : cases) {
        auto r = ResolveTarget(c.text, false);
        ASSERT_TRUE(r.isOk()) << c.text << ": " << r.error().text;
        EXPECT_EQ(r.value().DataRoot, c.want) << c.text;
        EXPECT_STREQ(targetModeText(r.value().TargetMode), "mod");
        EXPECT_FALSE(r.value().FirstInstall);
    }
}

// The wording is compared in full, so a changed message breaks this test. Y.mpq exists but is a
// file, and gets the same answer as a missing folder; Two holds A.mpq and B.mpq, and neither is
// guessed.
TEST(ResolveTarget, Refusals) {
    ModsFixture f;
    const std::string& m = f.mods;
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"   ", "설치할 모드폴더를 지정하세요. 처음 설치라면 `모드폴더 없음`을 체크한 뒤 새 `Velmora\\Velmora.mpq`를 만들 상위 폴더를 지정하세요"},
        {m + "\\Missing", "선택한 대상 폴더가 존재하지 않습니다"},
        {m + "\\Renamed\\Y.mpq", "선택한 대상 폴더가 존재하지 않습니다"},
        {m + "\\Loose\\data", "data 폴더의 바로 위가 .mpq 폴더가 아닙니다"},
        {m + "\\Empty", "기존 .mpq 모드폴더를 찾지 못했습니다. 처음 설치라면 `모드폴더 없음`을 체크하세요"},
        {m + "\\Two", ".mpq 자식 폴더가 여러 개라 자동 선택할 수 없습니다"},
        // A mods root holds mod folders, not ".mpq" folders.
        {m, "기존 .mpq 모드폴더를 찾지 못했습니다. 처음 설치라면 `모드폴더 없음`을 체크하세요"},
    };
    for (const auto& c : cases) {
        auto r = ResolveTarget(c.text, false);
        ASSERT_FALSE(r.isOk()) << c.text;
        EXPECT_EQ(r.error().text, c.want) << c.text;
    }
}

// The .mpq folders directly inside decide, not the folder's role: with one of them, even a mods
// root resolves. Only.mpq has no data folder here, which does not matter.
TEST(ResolveTarget, ModsRootWithOneMpq_Resolves) {
    TempDir dir("target");
    std::string root = fs::fullPath(dir / "게임\\mods").value();
    testsupport::makeDirs(root + "\\Only.mpq");
    auto r = ResolveTarget(root, false);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().DataRoot, root + "\\Only.mpq\\data");
}

// In this mode the text names the parent folder, and the Velmora names are added to it, so the
// parent must exist and the new .mpq must not.
TEST(ResolveTarget, FirstInstall) {
    ModsFixture f;
    auto r = ResolveTarget(f.mods, true);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().DataRoot, f.mods + "\\Velmora\\Velmora.mpq\\data");
    EXPECT_TRUE(r.value().FirstInstall);
    EXPECT_STREQ(targetModeText(r.value().TargetMode), "mod");
    EXPECT_FALSE(testsupport::pathExists(f.mods + "\\Velmora"));  // resolution creates nothing

    EXPECT_EQ(ResolveTarget(f.mods + "\\Missing", true).error().text, "첫 설치 상위 폴더가 존재하지 않습니다");

    testsupport::makeDirs(f.mods + "\\Velmora\\Velmora.mpq");
    EXPECT_EQ(ResolveTarget(f.mods, true).error().text,
              "이미 Velmora\\Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요");

    // A plain file of that name blocks a first install too. writeBytes makes the Velmora folder on
    // the way.
    TempDir other("first");
    testsupport::writeBytes(other / "Velmora\\Velmora.mpq", "a file");
    EXPECT_EQ(ResolveTarget(other.path(), true).error().text,
              "이미 Velmora\\Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요");
}

TEST(EnsureNotSameSourceTarget, LetterCaseIgnored) {
    auto st = ensureNotSameSourceTarget("C:\\게임\\Installer\\data", "c:\\게임\\INSTALLER\\DATA\\");
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), "설치 원본 data와 대상 data가 같습니다");
    EXPECT_FALSE(ensureNotSameSourceTarget("C:\\Installer\\data", "C:\\mods\\X\\X.mpq\\data").failed());
}

// Blanks around the name and letter case are dropped before the lookup. A name outside the
// vocabulary comes back trimmed and in lower case, so " Custom " gives "custom", and empty text
// stays empty.
TEST(CanonicalTargetMode, FiveNamesMapToMod) {
    for (const char* m : {"mod", "MPQ", " data ", "Mod-Root", "first-install", "  Mod-Root\t"})
        EXPECT_EQ(canonicalTargetMode(m), "mod") << m;
    EXPECT_EQ(canonicalTargetMode(" Custom "), "custom");
    EXPECT_EQ(canonicalTargetMode(""), "");
}

// Unlike canonicalTargetMode, an unknown name gives nullopt. Names match whole: "mods" is not
// "mod", and "first install" lacks the hyphen.
TEST(ParseTargetMode, VocabularyIsModOthersAreNothing) {
    for (const char* m : {"mod", "MPQ", " data ", "Mod-Root", "first-install", "  Mod-Root\t"})
        EXPECT_EQ(parseTargetMode(m), TargetModeKind::Mod) << m;
    for (const char* m : {" Custom ", "", "mods", "first install"}) EXPECT_EQ(parseTargetMode(m), std::nullopt) << m;
    EXPECT_EQ(parseTargetMode(targetModeText(TargetModeKind::Mod)), TargetModeKind::Mod);
}

namespace {

// The 8.3 spelling of an existing path, or "" when the file system gives none.
std::string shortSpelling(const std::string& path) {
    wchar_t buf[1024];
    DWORD n = GetShortPathNameW(wide(path)->c_str(), buf, 1024);
    // On success n is the length without the terminating null; with too small a buffer it is the
    // size needed, and buf holds no usable path.
    if (n == 0 || n >= 1024) return "";
    std::string s = narrow(std::wstring_view(buf, n));
    // An unchanged spelling counts as none, so spellingsOf does not list the same text again under
    // the 8.3 label.
    return s == path ? "" : s;
}

std::string lower(std::string s) { return lowerUnicode(s); }

// Every spelling of one existing folder that Windows takes for it. The short
// one is left out where the file system makes none.
std::vector<std::pair<std::string, std::string>> spellingsOf(const std::string& path) {
    std::string upper = path;
    // Works byte by byte: in the default C locale toupper changes ASCII letters and leaves the
    // bytes of Korean text alone. The cast matters, since toupper is undefined for negative values
    // other than EOF.
    for (auto& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    std::vector<std::pair<std::string, std::string>> out = {
        {"lower case", lower(path)},
        {"upper case", upper},
        {"long-path prefix", "\\\\?\\" + path},
        {"device prefix", "\\\\.\\" + lower(path)},
        {"trailing separators", path + "\\\\"},
    };
    if (std::string s = shortSpelling(path); !s.empty()) out.push_back({"8.3 short name", s});
    return out;
}

}  // namespace

TEST(LongPathSpelling, EverySpellingOfOneFolder_OneOnDiskSpelling) {
    TempDir dir("spelling");
    const std::string base = longPathSpelling(fs::fullPath(dir.path()).value());
    EXPECT_TRUE(equalFoldUnicode(base, fs::fullPath(dir.path()).value()));
    const std::string mod = base + "\\게임 폴더\\Mods\\MyMod\\MyMod.mpq\\data";
    testsupport::makeDirs(mod);
    // spellingsOf leaves the 8.3 entry out without a word, so this stops the test where the loop
    // below would not cover it.
    ASSERT_FALSE(shortSpelling(base + "\\게임 폴더").empty()) << "this file system makes no 8.3 names";
    for (const auto& [name, spelling] : spellingsOf(mod)) EXPECT_EQ(longPathSpelling(spelling), mod) << name;
    // Missing parts keep the spelling they were given; the drive letter is upper case.
    EXPECT_EQ(longPathSpelling(lower(mod) + "\\New Folder\\x.mpq"), mod + "\\New Folder\\x.mpq");
    EXPECT_EQ(longPathSpelling("c:\\"), "C:\\");
    EXPECT_EQ(longPathSpelling("\\\\?\\c:\\없는 폴더\\A"), "C:\\없는 폴더\\A");
    // A wildcard, the NT ones (< > ") too, is a name that cannot exist, never a
    // pattern to match "게임 폴더".
    for (const std::string pattern : {"게임*", "게임 폴?", "게임<", "게임 폴>", "게임 폴더\"", "\"게임 폴더"})
        EXPECT_EQ(longPathSpelling(base + "\\" + pattern + "\\Mods"), base + "\\" + pattern + "\\Mods") << pattern;
}

TEST(ResolveTarget, EverySpelling_OneDataRootAndTheTypedOneKept) {
    ModsFixture f;
    const std::string want = longPathSpelling(f.mods) + "\\X\\X.mpq\\data";
    for (const auto& [name, spelling] : spellingsOf(f.mods + "\\X")) {
        auto r = ResolveTarget(spelling, false);
        ASSERT_TRUE(r.isOk()) << name << ": " << r.error().text;
        EXPECT_EQ(r.value().DataRoot, want) << name;
        // The mutex name is made from the data root, so two spellings of one target must give the
        // same name, or they would not exclude each other.
        EXPECT_EQ(targetMutexName(r.value().DataRoot), targetMutexName(want)) << name;
        // The root as the earlier, text-only resolution made it from this spelling.
        const std::string typed = paths::clean(fs::fullPath(spelling).value());
        // For the lower-case spelling this ends in "\mods\x\x.mpq\data": the typed folder name is
        // used again for the .mpq folder, unlike DataRoot, which follows the disk.
        EXPECT_EQ(r.value().TypedDataRoot, typed + "\\" + paths::baseName(typed) + ".mpq\\data") << name;
    }
    // A first install keeps the new folders as it names them.
    auto first = ResolveTarget(lower(f.mods), true);
    ASSERT_TRUE(first.isOk());
    EXPECT_EQ(first.value().DataRoot, longPathSpelling(f.mods) + "\\Velmora\\Velmora.mpq\\data");
    EXPECT_EQ(first.value().TypedDataRoot, lower(f.mods) + "\\Velmora\\Velmora.mpq\\data");
}

// No spelling of the source's own data folder passes, nor a link to it.
TEST(EnsureNotSameSourceTarget, EverySpellingAndLinkOfTheSourceRefused) {
    TempDir dir("spelling");
    const std::string src = longPathSpelling(fs::fullPath(dir / "설치기\\Installer.mpq\\data").value());
    testsupport::makeDirs(src);
    testsupport::makeDirs(dir / "모드\\M.mpq\\data");
    auto spellings = spellingsOf(src);
    // Where no link can be made, as outside Wine, the list stays as it is and the other spellings
    // are still tested.
    if (testsupport::makeUnixSymlink(src, dir / "링크 data")) spellings.push_back({"link", dir / "링크 data"});
    for (const auto& [name, spelling] : spellings) {
        auto st = ensureNotSameSourceTarget(src, spelling);
        ASSERT_TRUE(st.failed()) << name;
        EXPECT_EQ(st.text(), "설치 원본 data와 대상 data가 같습니다") << name;
        // The check must hold with the arguments swapped, whichever side has the odd spelling.
        EXPECT_TRUE(ensureNotSameSourceTarget(spelling, src).failed()) << name;
    }
    EXPECT_FALSE(ensureNotSameSourceTarget(src, dir / "모드\\M.mpq\\data").failed());
    EXPECT_FALSE(ensureNotSameSourceTarget(src, dir / "모드\\M.mpq\\data\\없음").failed());
}

TEST(SameDataRoot, CaseShortAndPrefixedSpellingsMatch_OtherRootsDoNot) {
    ModsFixture f;
    const std::string root = f.mods + "\\X\\X.mpq\\data";
    for (const auto& [name, spelling] : spellingsOf(root)) EXPECT_TRUE(sameDataRoot(spelling, root)) << name;
    // No folder is made for these two, so the match must come from the text, with letter case
    // ignored.
    EXPECT_TRUE(sameDataRoot("C:\\Games\\없는\\A.mpq\\data", "c:\\games\\없는\\a.MPQ\\DATA"));
    EXPECT_FALSE(sameDataRoot(root, f.mods + "\\Upper\\UPPER.MPQ\\data"));
    EXPECT_FALSE(sameDataRoot("C:\\Games\\A.mpq\\data", "D:\\Games\\A.mpq\\data"));
    EXPECT_FALSE(sameDataRoot("relative\\data", "RELATIVE\\other"));
}
