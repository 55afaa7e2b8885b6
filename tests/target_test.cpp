#include <gtest/gtest.h>

#include "installer/target.h"
#include "platform/fs.h"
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
        testsupport::writeBytes(mods + "\\Renamed\\Y.mpq", "a file, not a folder");
        testsupport::makeDirs(mods + "\\Two\\A.mpq");
        testsupport::makeDirs(mods + "\\Two\\B.mpq");
        testsupport::makeDirs(mods + "\\Empty");
        testsupport::makeDirs(mods + "\\Loose\\data");
        testsupport::makeDirs(mods + "\\Caps\\Caps.mpq\\DATA");
    }
};

}  // namespace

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
        EXPECT_EQ(r.value().TargetMode, "mod");
        EXPECT_FALSE(r.value().FirstInstall);
    }
}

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

TEST(ResolveTarget, ModsRootWithOneMpq_Resolves) {
    TempDir dir("target");
    std::string root = fs::fullPath(dir / "게임\\mods").value();
    testsupport::makeDirs(root + "\\Only.mpq");
    auto r = ResolveTarget(root, false);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().DataRoot, root + "\\Only.mpq\\data");
}

TEST(ResolveTarget, FirstInstall) {
    ModsFixture f;
    auto r = ResolveTarget(f.mods, true);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    EXPECT_EQ(r.value().DataRoot, f.mods + "\\Velmora\\Velmora.mpq\\data");
    EXPECT_TRUE(r.value().FirstInstall);
    EXPECT_EQ(r.value().TargetMode, "mod");
    EXPECT_FALSE(testsupport::pathExists(f.mods + "\\Velmora"));  // resolution creates nothing

    EXPECT_EQ(ResolveTarget(f.mods + "\\Missing", true).error().text, "첫 설치 상위 폴더가 존재하지 않습니다");

    testsupport::makeDirs(f.mods + "\\Velmora\\Velmora.mpq");
    EXPECT_EQ(ResolveTarget(f.mods, true).error().text,
              "이미 Velmora/Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요");

    TempDir other("first");
    testsupport::writeBytes(other / "Velmora\\Velmora.mpq", "a file");
    EXPECT_EQ(ResolveTarget(other.path(), true).error().text,
              "이미 Velmora/Velmora.mpq가 존재합니다. 일반 설치 대상으로 지정하세요");
}

TEST(EnsureNotSameSourceTarget, LetterCaseIgnored) {
    auto st = ensureNotSameSourceTarget("C:\\게임\\Installer\\data", "c:\\게임\\INSTALLER\\DATA\\");
    ASSERT_TRUE(st);
    EXPECT_EQ(st.text(), "설치 원본 data와 대상 data가 같습니다");
    EXPECT_FALSE(ensureNotSameSourceTarget("C:\\Installer\\data", "C:\\mods\\X\\X.mpq\\data"));
}

TEST(CanonicalTargetMode, FiveNamesMapToMod) {
    for (const char* m : {"mod", "MPQ", " data ", "Mod-Root", "first-install", "  Mod-Root\t"})
        EXPECT_EQ(canonicalTargetMode(m), "mod") << m;
    EXPECT_EQ(canonicalTargetMode(" Custom "), "custom");
    EXPECT_EQ(canonicalTargetMode(""), "");
}
