// Reads the built installer's own resources the way the system does: the
// manifest the loader applies, the version information the Properties page
// shows, and the icon the shell and the window class use.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "installer/contract.h"
#include "platform/wide.h"
#include "tests/test_support.h"

namespace {

// Each test gets its own handle on the executable: SetUp opens it, the test reads through it, and
// TearDown closes it. What resource() returns is a copy, so it doesn't depend on the mapping
// staying open.
class InstallerResources : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = testsupport::siblingExe("VelmoraInstaller.exe");
        ASSERT_TRUE(testsupport::pathExists(exe_)) << "build VelmoraInstaller first: " << exe_;
        // Opened as data, the executable runs none of its code and its imports aren't resolved;
        // the handle serves only for finding resources.
        module_ = LoadLibraryExW(d2r::wide(exe_)->c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the handle can still
        // be null here.
        if (module_) FreeLibrary(module_);
    }

    // The bytes of one resource; empty when there is none.
    std::string resource(LPCWSTR type, LPCWSTR name) const {
        // The system call takes the name before the type, the reverse of this helper's own
        // parameter order.
        HRSRC r = FindResourceW(module_, name, type);
        if (!r) return "";
        HGLOBAL g = LoadResource(module_, r);
        const void* p = g ? LockResource(g) : nullptr;
        // The length is passed explicitly because icon data contains zero bytes that would end a C
        // string early. The locked memory belongs to the module and isn't freed separately.
        return p ? std::string(static_cast<const char*>(p), SizeofResource(module_, r)) : "";
    }

    std::string exe_;
    HMODULE module_ = nullptr;
};

TEST_F(InstallerResources, Manifest_DeclaresStylesDpiAwarenessLevelAndSystems) {
    // The loader reads the manifest with ID 1 of a process.
    std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST 1";
    struct Entry {
        const char* what;
        const char* pattern;
    };
    // `[^>]*` keeps each match inside a single tag, but it also fixes the attribute order: the
    // Common Controls entry matches only when name comes before version.
    const Entry entries[] = {
        {"Common Controls 6",
         R"(<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0")"},
        {"PerMonitorV2", R"(<dpiAwareness[^>]*>\s*PerMonitorV2\s*</dpiAwareness>)"},
        {"true/pm for older systems", R"(<dpiAware[^>]*>\s*true/pm\s*</dpiAware>)"},
        {"long paths", R"(<longPathAware[^>]*>\s*true\s*</longPathAware>)"},
        {"asInvoker", R"(<requestedExecutionLevel[^>]*level="asInvoker")"},
        {"Windows 10 and 11", R"(<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}")"},
    };
    // EXPECT rather than ASSERT lets one run report every missing declaration.
    for (const Entry& e : entries) {
        EXPECT_TRUE(std::regex_search(manifest, std::regex(e.pattern))) << e.what << " missing in:\n" << manifest;
    }
}

TEST_F(InstallerResources, VersionInformation_NamesProductAndVersionOfTheContract) {
    // The version functions open the file by path themselves, so this test doesn't use the
    // fixture's module handle.
    std::wstring path = *d2r::wide(exe_);
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // VerQueryValueW returns pointers into block instead of copies, so block has to outlive fixed,
    // tr and the strings read below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_NE(fixed, nullptr);
    // Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 with LS 0x00030000 gives
    // "1.2.3". The fourth part is left out here and must be 0, as checked below.
    std::string numeric = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                          std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                          std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numeric, d2r::kAppVersion);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Translation {
        WORD language, codePage;
    }* tr = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len));
    ASSERT_GE(len, sizeof(Translation));
    EXPECT_EQ(tr->language, 0x0412);  // Korean
    EXPECT_EQ(tr->codePage, 1200);    // Unicode
    wchar_t prefix[64];
    // The string table's key is language and code page as four hex digits each: 0x0412 and 1200
    // (0x04b0) give \StringFileInfo\041204b0\.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", tr->language, tr->codePage);
    // An absent string comes back as "", which fails the comparisons and the non-empty checks
    // alike.
    auto text = [&](const wchar_t* name) -> std::string {
        wchar_t* value = nullptr;
        UINT n = 0;
        std::wstring key = std::wstring(prefix) + name;
        if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &n) || !value) return "";
        return d2r::narrow(value);
    };
    EXPECT_EQ(text(L"ProductName"), d2r::kAppName);
    // The literal repeats the name on purpose of the comparison: changing the constant and the
    // resource together still fails until this line is changed too.
    EXPECT_EQ(text(L"ProductName"), "Velmora - Pellandor 데이터모드 자동 인스톨러");
    EXPECT_EQ(text(L"ProductVersion"), d2r::kAppVersion);
    EXPECT_EQ(text(L"FileVersion"), d2r::kAppVersion);
    EXPECT_EQ(text(L"OriginalFilename"), "VelmoraInstaller.exe");
    EXPECT_FALSE(text(L"FileDescription").empty());
    EXPECT_FALSE(text(L"CompanyName").empty());
}

// The icon group the shell shows (the lowest ID) holds images drawn for the
// small and large icon sizes at 100 % to 200 %, and each one loads.
TEST_F(InstallerResources, Icon_OneGroupWithEverySizeTheSystemAsksFor) {
    std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    // Reads a little-endian 16-bit value. The casts to uint8_t stop a byte of 0x80 or more from
    // being sign-extended.
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(group[at]) | static_cast<uint8_t>(group[at + 1]) << 8);
    };
    ASSERT_EQ(u16(2), 1u);  // icons, not cursors
    size_t count = u16(4);
    // A 6-byte header is followed by 14 bytes per image, so 8 images need 118 bytes. This exact
    // match also keeps the loop's indexing within the string.
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::set<int> sizes;
    for (size_t i = 0; i < count; ++i) {
        size_t e = 6 + 14 * i;
        // One byte can't hold 256, so the format stores that width as 0.
        int width = static_cast<uint8_t>(group[e]) == 0 ? 256 : static_cast<uint8_t>(group[e]);
        EXPECT_EQ(group[e], group[e + 1]) << "square";
        EXPECT_EQ(u16(e + 6), 32u) << "32-bit colour with alpha at " << width;
        sizes.insert(width);
    }
    for (int want : {16, 20, 24, 32, 40, 48, 64, 256}) {
        EXPECT_TRUE(sizes.count(want)) << "no " << want << "x" << want << " image";
    }

    for (int want : {16, 24, 32, 48}) {
        SCOPED_TRACE(want);
        // The system picks the best-fitting entry for the wanted size and returns the ID of its
        // RT_ICON resource.
        int id = LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(group.data()), TRUE, want, want, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        std::string image = resource(RT_ICON, MAKEINTRESOURCEW(id));
        ASSERT_FALSE(image.empty());
        HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()),
                                              TRUE, 0x00030000, want, want, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo creates new bitmaps that the caller owns, so both are deleted in addition to
        // the icon.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, want);
        EXPECT_EQ(bm.bmHeight, want);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace
