// The programs that hold a file in use, named in the refusal: through the
// seam that stands in for the Restart Manager's answer (Wine's names
// nobody), and through the real call, whose empty answer changes nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/apply/preflight.h"
#include "installer/files/atomic_write.h"
#include "installer/files/file_holders.h"
#include "platform/fs_replace.h"
#include "platform/restart_manager.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::HeldFile;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

const FileHolder kGame{"Diablo II: Resurrected", "D2R.exe", 1234};
const std::string kGameLine = "\r\n사용 중인 프로그램: Diablo II: Resurrected (D2R.exe, 1234)";

// Answers for the Restart Manager for the life of the object; asked records
// every path it was asked about.
struct HoldersScope {
    std::vector<std::string> asked;
    explicit HoldersScope(Result<std::vector<FileHolder>> answer) {
        setHoldersSource([this, answer](const std::string& path) {
            asked.push_back(path);
            return answer;
        });
    }
    ~HoldersScope() { setHoldersSource(nullptr); }
};

// Today's refusal of a held file: what the preflight said before programs
// were named.
std::string todaysRefusal(const std::string& rel, const std::string& abs) {
    return "다른 프로그램이 사용 중이라 바꿀 수 없는 파일이 있습니다: " + rel + " (" + fs::canReplace(abs).text() + ")";
}

}  // namespace

TEST(HolderLines, OneLinePerProgram_NamesMadeSafe_ExeStandsInForMissingName) {
    struct Case {
        const char* what;
        std::vector<FileHolder> holders;
        std::string want;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"the game", {kGame}, kGameLine},
        {"two programs, in the order given",
         {kGame, {"메모장", "notepad.exe", 42}},
         kGameLine + "\r\n사용 중인 프로그램: 메모장 (notepad.exe, 42)"},
        {"no application name", {{"", "tool.exe", 7}}, "\r\n사용 중인 프로그램: tool.exe (tool.exe, 7)"},
        {"the executable would not say", {{"Service Host", "", 900}}, "\r\n사용 중인 프로그램: Service Host (900)"},
        {"a control character in a name", {{"evil\nname", "e.exe", 5}}, "\r\n사용 중인 프로그램: evil\\nname (e.exe, 5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(holderLines(c.holders), c.want) << c.what;
}

TEST(EnsureReplaceable, HeldFile_SeamsAnswerNamed_EmptyOrFailedAnswerLeavesTodaysMessage) {
    TempDir root("holders");
    writeBytes(root / "a.json", "x");
    const std::string abs = root / "a.json";
    HeldFile held(abs, FILE_SHARE_READ);
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    const std::string today = todaysRefusal("a.json", abs);

    struct Case {
        const char* what;
        Result<std::vector<FileHolder>> answer;
        std::string want;
    };
    const Case cases[] = {
        {"the game holds it", std::vector<FileHolder>{kGame}, today + kGameLine},
        {"nobody named", std::vector<FileHolder>{}, today},
        {"the Restart Manager could not answer", Error{"RmStartSession: failed", 29, ErrorKind::System}, today},
    };
    for (const auto& c : cases) {
        HoldersScope seam(c.answer);
        auto st = ensureReplaceable(root.path(), {"a.json"});
        ASSERT_TRUE(st.failed()) << c.what;
        EXPECT_EQ(st.text(), c.want) << c.what;
        EXPECT_EQ(seam.asked, std::vector<std::string>{abs}) << c.what;
    }
}

// The real Restart Manager: Wine's answers nothing (on Windows it would name
// this test itself, which holds the file), and then today's message stands
// byte for byte.
TEST(EnsureReplaceable, RealRestartManager_NamesNobodyUnderWine_TodaysMessage) {
    TempDir root("holders real");
    writeBytes(root / "a.json", "x");
    const std::string abs = root / "a.json";
    HeldFile held(abs, 0);
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    auto holders = programsHolding(abs);
    auto st = ensureReplaceable(root.path(), {"a.json"});
    ASSERT_TRUE(st.failed());
    if (holders.isOk() && !holders.value().empty()) {
        // Windows itself: the holder is this very process.
        EXPECT_EQ(holders.value().front().pid, GetCurrentProcessId());
        EXPECT_EQ(st.text(), todaysRefusal("a.json", abs) + holderLines(holders.value()));
    } else {
        EXPECT_EQ(st.text(), todaysRefusal("a.json", abs));
    }
    // Nobody holds a file nobody opened.
    auto free = programsHolding(root / "absent.json");
    if (free.isOk()) {
        EXPECT_TRUE(free.value().empty());
    }
}

// A write that meets a file held after the preflight passed: the rename that
// moves it aside fails, and that failure names the holder too.
TEST(AtomicWrite, RenameOfHeldFile_FailureNamesHolder_EmptyAnswerLeavesItAsItWas) {
    TempDir root("holders write");
    const std::string abs = root / "a.json";
    writeBytes(abs, "old");
    HeldFile held(abs, FILE_SHARE_READ | FILE_SHARE_WRITE);  // no delete sharing: no rename
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    std::string plain;
    {
        HoldersScope seam(std::vector<FileHolder>{});
        auto st = atomicWrite(abs, "new");
        ASSERT_TRUE(st.failed());
        plain = st.text();
        EXPECT_EQ(plain.find("사용 중인 프로그램"), std::string::npos);
    }
    HoldersScope seam(std::vector<FileHolder>{kGame});
    auto st = atomicWrite(abs, "new");
    ASSERT_TRUE(st.failed());
    EXPECT_EQ(st.text(), plain + kGameLine);
    EXPECT_EQ(testsupport::readBytes(abs), "old");
    EXPECT_FALSE(testsupport::pathExists(testsupport::tmpOf(abs)));
}

// Through the whole install: the refusal the player sees names the game, and
// nothing was written.
TEST(Install, HeldLayout_RefusalNamesTheProgram_TargetUntouched) {
    testscene::Scene f("holders install");
    const auto before = f.target();
    HoldersScope seam(std::vector<FileHolder>{kGame});
    workResult r;
    {
        HeldFile h(f.at(rel::kHudPanel), FILE_SHARE_READ);
        ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
        r = f.install(testscene::kEscOff);
    }
    ASSERT_TRUE(r.err.failed());
    EXPECT_EQ(r.err.text().rfind("다른 프로그램이 사용 중이라 바꿀 수 없는 파일이 있습니다: ", 0), 0u) << r.err.text();
    EXPECT_EQ(r.err.text().substr(r.err.text().size() - kGameLine.size()), kGameLine);
    EXPECT_EQ(f.target(), before);
    EXPECT_TRUE(f.logs().empty());
}
