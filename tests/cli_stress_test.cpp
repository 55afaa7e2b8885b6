// backups, status and report, each a process of its own, run over and over on
// a target with 15 small backups. A crash that comes only now and then (one at
// a worker thread's exit came in about one run of sixteen) shows here as a
// wrong exit code or a wrong count. ctest runs the rounds in shards
// (cli_stress_<n>), each in a Wine prefix of its own, so that they run side by
// side without meeting at the program-wide lock.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "installer/places/target.h"
#include "installer/store/backup.h"
#include "installer/store/backup_layout.h"
#include "installer/store/backup_space.h"
#include "installer/store/backup_validate.h"
#include "tests/child_process.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using testsupport::Args;
using testsupport::Child;
using testsupport::Outcome;

namespace {

constexpr size_t kBackups = 15;
// Each round runs one of the three commands: 105 of each.
constexpr int kRounds = 315;

// The installer beside the demo source, installed once into the other mod,
// that install's backup copied under 14 more names. Made once per process.
struct Stage {
    testsupport::TempDir dir{"stress"};
    std::string appDir = dir / "설치기";
    std::string exe = appDir + "\\VelmoraInstaller.exe";
    std::string modDir = dir / "게임\\mods\\OtherMod";
    std::vector<std::string> listed;  // the backups, newest first
    std::string summary;              // their count and size as status and report say it
    std::string problem;              // why the stage could not be made

    Stage() {
        if (testsupport::layOutInstaller(appDir) != exe) {
            problem = "build VelmoraInstaller first";
            return;
        }
        testscene::layOutOtherMod(modDir);
        Child install(exe, {"install", modDir, "--yes"}, dir.path(), "");
        const Outcome o = install.finish();
        if (o.code != 0) {
            problem = "the install ended with " + std::to_string(o.code) + ": " + o.err;
            return;
        }
        auto first = ListBackups(appDir, "", std::nullopt);
        if (!first.isOk() || first.value().size() != 1) {
            problem = "the install made no single backup";
            return;
        }
        for (size_t i = 1; i < kBackups; ++i) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2020-01-01_000000.%03zu", i);
            testsupport::copyTree(first.value()[0],
                                  paths::join(backupsDir(appDir), backupFolderName(stamp, kBackupBeforeInstall)));
        }
        auto all = listVerifiedBackups(appDir, "", std::nullopt);
        if (!all.isOk() || all.value().size() != kBackups) {
            problem = "the copied backups are not all verified";
            return;
        }
        for (const auto& b : all.value()) listed.push_back(b.path);
        summary = manifestsSummary(all.value());
    }
};

std::unique_ptr<Stage> stage;

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using testsupport::contains;

class CommandLineStress : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { stage = std::make_unique<Stage>(); }
    static void TearDownTestSuite() { stage.reset(); }
    void SetUp() override { ASSERT_EQ(stage->problem, ""); }

    Outcome run(const Args& args) {
        Child c(stage->exe, args, stage->dir.path(), "");
        EXPECT_TRUE(c.started());
        return c.finish();
    }
};

TEST_P(CommandLineStress, EveryRunEndsAsItShouldWithEveryBackup) {
    switch (GetParam() % 3) {
        case 0: {
            // Every verified backup, one a line, newest first, and nothing on
            // standard error: an empty list after a crash fails here.
            const Outcome o = run({"backups"});
            ASSERT_EQ(o.code, 0u) << o.err;
            EXPECT_EQ(lineCount(o.out), kBackups) << o.out << o.err;
            std::string expected;
            for (const auto& path : stage->listed) expected += path + "\r\n";
            EXPECT_EQ(o.out, expected);
            EXPECT_EQ(o.err, "");
            break;
        }
        case 1: {
            const Outcome o = run({"status", stage->modDir});
            ASSERT_EQ(o.code, 0u) << o.err;
            EXPECT_EQ(o.out.rfind("설치되어 있고 온전합니다", 0), 0u) << o.out;
            EXPECT_TRUE(contains(o.out, "이 대상의 " + stage->summary)) << o.out;
            EXPECT_EQ(o.err, "");
            break;
        }
        case 2: {
            const Outcome o = run({"report", stage->modDir});
            ASSERT_EQ(o.code, 0u) << o.err;
            EXPECT_TRUE(contains(o.out, stage->summary)) << o.out;
            for (const auto& path : stage->listed)
                EXPECT_TRUE(contains(o.out, "\r\n" + paths::baseName(path) + "\r\n")) << paths::baseName(path);
            EXPECT_TRUE(contains(o.out, "진단 정보를 저장했습니다: ")) << o.out;
            EXPECT_EQ(o.err, "");
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, CommandLineStress, ::testing::Range(0, kRounds));

}  // namespace
