#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/json/jsonc.h"
#include "installer/plan/pause_patch.h"
#include "installer/store/state.h"
#include "platform/hash.h"
#include "tests/esc_edits.h"
#include "tests/plan_fixtures.h"
#include "tests/test_scene.h"
#include "tests/test_support.h"

using namespace d2r;
using planfix::parseOrNull;
using planfix::under;
using testsupport::TempDir;

namespace {

const std::string kPause = rel::kPauseLayout;
const std::string kGarden = rel::kPauseLayoutGarden;

std::string vanillaPause(const std::string& name) {
    return "{\n  \"type\": \"PausePanel\", \"name\": \"" + name +
           "\",\n  \"fields\": { \"priority\": 9001, \"defaultWidget\": \"ReturnToGame\" },\n"
           "  \"children\": [ { \"name\": \"ReturnToGame\" }, { \"name\": \"SaveAndExit\" } ]\n}\n";
}
std::string variantPause(const std::string& name) {
    return "// ESC variant\n{ \"name\": \"" + name +
           "\", \"variantOnly\": 1,\n  \"fields\": { \"priority\": 9001, \"onOpen\": \"SaveAndExitGame\", },\n"
           "  \"children\": [ { \"name\": \"InstantLeave\", \"fields\": { \"interval\": 0 } } ], }\n";
}
// Another mod's pause layouts: comments, its own members, its own form.
std::string otherModPause(const std::string& name) {
    return "/* other mod */ {\n\t\"name\": \"" + name +
           "\", \"otherModVersion\": \"2.4\", \"scale\": 1.50,\n\t\"fields\": { \"priority\": 1 },\n"
           "\t\"children\": [ { \"name\": \"Mine\" }, ],\n}\n";
}

struct PauseFixture {
    TempDir dir{"일시정지"};
    SourceContext ctx = newSourceContext(dir / "설치기");
    std::string root = dir / "모드\\모드.mpq\\data";
    InstallerState state = newState(root);

    PauseFixture() {
        testsupport::makeDirs(root);
        testsupport::writeBytes(under(ctx.VanillaDir, kPause), vanillaPause("PauseLayout"));
        testsupport::writeBytes(under(ctx.VanillaDir, kGarden), vanillaPause("PauseLayoutGarden"));
        testsupport::writeBytes(under(ctx.VariantEscDir, kPause), variantPause("PauseLayout"));
        testsupport::writeBytes(under(ctx.VariantEscDir, kGarden), variantPause("PauseLayoutGarden"));
    }
    std::string target(const std::string& rel) const { return under(root, rel); }

    Result<Plan> run(bool esc) {
        Plan plan;
        plan.NewState = state;
        Options o;
        o.EscInstant = esc;
        auto st = buildPausePatches(plan, root, o.Effective(), ctx);
        if (!st.isOk()) return st.error();
        return plan;
    }
    // Plans, applies by hand and keeps the new state, as an install would.
    Plan install(bool esc) {
        auto p = run(esc);
        EXPECT_TRUE(p.isOk()) << p.error().text;
        if (!p.isOk()) return Plan{};
        planfix::applyByHand(root, p.value());
        state = p.value().NewState;
        return p.value();
    }
};

// The base document with "fields" and "children" of the variant.
std::string expectedOutput(const std::string& baseText, const std::string& variantText) {
    JSONValue base = parseOrNull(baseText);
    JSONValue var = parseOrNull(variantText);
    const JSONValue* f = member(var.asObject(), "fields");
    const JSONValue* c = member(var.asObject(), "children");
    (*base.asObject())["fields"] = f ? *f : JSONValue();
    (*base.asObject())["children"] = c ? *c : JSONValue();
    return marshalJSON(base).value();
}

// Real pause layouts in their roles: a base mod's two layouts before ESC came
// on, that mod's later versions replacing them, and another mod whose own
// member ("basedOn") ends up in ours.
struct CorpusRoles {
    std::string before = testsupport::corpusFile("d2r-reimagined-mod__pauselayouthd.json");
    std::string beforeGarden = testsupport::corpusFile("d2r-reimagined-mod__pauselayoutgardenhd.json");
    std::string update = testsupport::corpusFile("d2r-reimagined-mod-controller-c9ac6fe5__pauselayouthd.json");
    std::string otherMod = testsupport::corpusFile("AodMod-controller__pauselayouthd.json");
    bool present() const { return !before.empty() && !beforeGarden.empty() && !update.empty() && !otherMod.empty(); }
    JSONValue otherModsMember() const { return *member(parseOrNull(otherMod).asObject(), "basedOn"); }
};

// The document of text with one more member, in output form.
std::string withMember(const std::string& text, const std::string& key, const JSONValue& value) {
    JSONValue doc = parseOrNull(text);
    (*doc.asObject())[key] = value;
    return marshalJSON(doc).value();
}

}  // namespace

// The life of the option on one target: first activation, reinstalls, and
// turning it off again, which must give back the files as they were before
// the very first activation.
TEST(BuildPausePatches, Lifecycle_OnReinstallOff_RestoresOriginals) {
    struct Start {
        const char* name;
        std::optional<std::string> pause, garden;  // nullopt: absent
    };
    const std::vector<Start> starts = {
        {"empty target", std::nullopt, std::nullopt},
        {"other mod's files", otherModPause("PauseLayout"), otherModPause("PauseLayoutGarden")},
        {"only the first file", otherModPause("PauseLayout"), std::nullopt},
        {"a base mod's real layouts", CorpusRoles().before, CorpusRoles().beforeGarden},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        if (s.pause && s.pause->empty()) continue;  // the layout corpus is absent
        PauseFixture f;
        if (s.pause) testsupport::writeBytes(f.target(kPause), *s.pause);
        if (s.garden) testsupport::writeBytes(f.target(kGarden), *s.garden);
        const auto before = testsupport::treeListing(f.root);

        // Option off, never active: nothing.
        const InstallerState loaded = f.state;
        Plan idle = f.install(false);
        EXPECT_TRUE(idle.Writes.empty() && idle.Deletes.empty());
        EXPECT_EQ(f.state, loaded);

        // First activation.
        Plan first = f.install(true);
        ASSERT_EQ(first.Writes.size(), 2u);
        EXPECT_TRUE(first.Deletes.empty());
        EXPECT_TRUE(f.state.EscActive);
        const std::optional<std::string> originals[] = {s.pause, s.garden};
        const std::string names[] = {"PauseLayout", "PauseLayoutGarden"};
        for (int i = 0; i < 2; ++i) {
            const std::string& rel = pauseLayoutFiles()[i];
            EXPECT_EQ(first.Writes[i].Rel, rel);
            std::string base = originals[i] ? *originals[i] : vanillaPause(names[i]);
            EXPECT_EQ(first.Writes[i].Data, expectedOutput(base, variantPause(names[i])));
            EXPECT_EQ(f.state.EscOwnedHash.at(rel), hashBytes(first.Writes[i].Data));
            EXPECT_EQ(f.state.EscBaseline.at(rel), baselineFromBytes(originals[i].has_value(), originals[i].value_or("")));
        }
        if (s.pause && *s.pause == otherModPause("PauseLayout")) {
            auto doc = parseOrNull(first.Writes[0].Data);
            EXPECT_EQ(*stringMember(doc.asObject(), "otherModVersion"), "2.4");
            EXPECT_EQ(member(doc.asObject(), "scale")->asNumber()->text, "1.50");
            EXPECT_EQ(member(doc.asObject(), "variantOnly"), nullptr);
        }
        const auto baselines = f.state.EscBaseline;

        EXPECT_TRUE(first.Notices.empty());
        // Reinstalls write the same content again and keep the first baselines.
        for (int round = 0; round < 2; ++round) {
            Plan again = f.install(true);
            EXPECT_TRUE(again.Notices.empty());
            ASSERT_EQ(again.Writes.size(), 2u);
            EXPECT_EQ(again.Writes[0].Data, first.Writes[0].Data);
            EXPECT_EQ(again.Writes[1].Data, first.Writes[1].Data);
            EXPECT_EQ(f.state.EscBaseline, baselines);
            EXPECT_TRUE(f.state.EscActive);
        }

        // Off: the originals come back byte for byte, absent files are deleted.
        Plan off = f.install(false);
        EXPECT_TRUE(off.Notices.empty());
        EXPECT_EQ(off.Writes.size() + off.Deletes.size(), 2u);
        EXPECT_FALSE(f.state.EscActive);
        EXPECT_TRUE(f.state.EscBaseline.empty());
        EXPECT_TRUE(f.state.EscOwnedHash.empty());
        EXPECT_EQ(testscene::filesBelow(f.root), testscene::filesOf(before));
        if (s.pause) {
            EXPECT_EQ(testsupport::readBytes(f.target(kPause)), *s.pause);
        }
        if (s.garden) {
            EXPECT_EQ(testsupport::readBytes(f.target(kGarden)), *s.garden);
        }
    }
}

// A layout that already carries the change while this folder's state has no
// record of it (another copy of the installer applied it, with a state of
// its own, or the state is gone): turning the option on would record this
// mod's own output as the original, and turning it off would report success
// with the change still in place. Both are refused with one message that
// names every such file and the ways out; a layout whose change is there in
// another form counts too. Nothing is put back on a guess.
TEST(BuildPausePatches, ChangeWithoutRecord_RefusedForOnAndOffNothingRecorded) {
    struct Case {
        const char* name;
        bool pauseApplied, gardenApplied;
        bool reformatted;  // the change in another form (comments, layout, number spelling)
        std::string named;
    };
    const Case cases[] = {
        {"both applied", true, true, false, kPause + ", " + kGarden},
        {"only the second", false, true, false, kGarden},
        {"same members in another form", true, false, true, kPause},
    };
    for (const auto& c : cases) {
        for (bool esc : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (esc ? ", ESC on" : ", ESC off"));
            PauseFixture f;
            const std::string names[] = {"PauseLayout", "PauseLayoutGarden"};
            const bool applied[] = {c.pauseApplied, c.gardenApplied};
            for (int i = 0; i < 2; ++i) {
                const std::string& rel = pauseLayoutFiles()[i];
                std::string text = otherModPause(names[i]);
                if (applied[i]) {
                    text = expectedOutput(text, variantPause(names[i]));
                    if (c.reformatted) {
                        text = "// kept by hand\n" + text;
                        text.replace(text.find("9001"), 4, "9001.0");
                    }
                }
                testsupport::writeBytes(f.target(rel), text);
            }
            const InstallerState loaded = f.state;
            auto r = f.run(esc);
            ASSERT_FALSE(r.isOk());
            EXPECT_EQ(r.error().text.rfind("ESC 즉시 리방이 이미 이 대상에 적용되어 있습니다: " + c.named + "\r\n", 0),
                      0u)
                << r.error().text;
            EXPECT_NE(r.error().text.find("이 설치기 폴더에는 적용 전 원래 내용의 기록이 없습니다"), std::string::npos);
            EXPECT_NE(r.error().text.find("적용한 설치기 폴더에서 ESC 즉시 리방을 끄거나"), std::string::npos);
            EXPECT_NE(r.error().text.find("import <이전 설치기 폴더>"), std::string::npos);
            EXPECT_EQ(f.state, loaded);
        }
    }
}

// Failures of a reinstall (option on) and of the way back (option off) on a
// target where the option is active.
TEST(BuildPausePatches, ActiveTargetChanged_RefusedWithFileNamed) {
    struct FailCase {
        const char* name;
        bool esc;
        std::function<void(PauseFixture&)> damage;
        std::string want;
    };
    // An edit after which the file no longer parses: it proves nothing about
    // what it holds, so today's refusals stand.
    auto prepend = [](PauseFixture& f, const std::string& rel, const char* text) {
        std::string bytes = testsupport::readBytes(f.target(rel));
        testsupport::writeBytes(f.target(rel), bytes.insert(0, text));
    };
    auto edit = [&](PauseFixture& f, const std::string& rel) { prepend(f, rel, "/* "); };
    // A folder where the file was: it cannot be read, so it proves nothing.
    // (A file that is simply gone holds nothing of ours and is no refusal.)
    auto remove = [](PauseFixture& f, const std::string& rel) {
        testsupport::removeTree(f.target(rel));
        testsupport::makeDirs(f.target(rel));
    };
    const std::vector<FailCase> cases = {
        {"reinstall, first edited", true, [&](PauseFixture& f) { edit(f, kPause); },
         "ESC 즉시 리방 적용 후 global/ui/layouts/pauselayouthd.json가 외부에서 변경되었습니다. 안전한 재설치를 위해 "
         "중단합니다"},
        {"reinstall, second unreadable", true, [&](PauseFixture& f) { remove(f, kGarden); },
         "ESC 즉시 리방 소유 파일 누락/변경: global/ui/layouts/pauselayoutgardenhd.json"},
        {"reinstall, checks in file order", true,
         [&](PauseFixture& f) {
             edit(f, kGarden);
             remove(f, kPause);
         },
         "ESC 즉시 리방 소유 파일 누락/변경: global/ui/layouts/pauselayouthd.json"},
        {"reinstall, top level null", true, [](PauseFixture& f) { testsupport::writeBytes(f.target(kGarden), "null"); },
         "ESC 즉시 리방 적용 후 global/ui/layouts/pauselayoutgardenhd.json가 외부에서 변경되었습니다. 안전한 재설치를 "
         "위해 중단합니다"},
        {"reinstall, changed, still carrying, baseline missing", true,
         [&](PauseFixture& f) {
             prepend(f, kGarden, " ");
             f.state.EscBaseline.erase(kGarden);
         },
         "ESC baseline state 누락: global/ui/layouts/pauselayoutgardenhd.json"},
        {"off, changed, still carrying, baseline missing", false,
         [&](PauseFixture& f) {
             prepend(f, kPause, " ");
             f.state.EscBaseline.erase(kPause);
         },
         "ESC baseline state 누락: global/ui/layouts/pauselayouthd.json"},
        {"off, first unreadable", false, [&](PauseFixture& f) { remove(f, kPause); },
         "ESC 즉시 리방 파일을 안전하게 되돌릴 수 없습니다: global/ui/layouts/pauselayouthd.json"},
        {"off, both edited", false,
         [&](PauseFixture& f) {
             edit(f, kPause);
             edit(f, kGarden);
         },
         "global/ui/layouts/pauselayouthd.json가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다"},
        {"off, second edited", false, [&](PauseFixture& f) { edit(f, kGarden); },
         "global/ui/layouts/pauselayoutgardenhd.json가 ESC 적용 후 변경되어 자동 OFF 복구를 중단합니다"},
        {"off, baseline missing", false, [](PauseFixture& f) { f.state.EscBaseline.erase(kGarden); },
         "ESC baseline state 누락: global/ui/layouts/pauselayoutgardenhd.json"},
        {"off, baseline damaged", false,
         [](PauseFixture& f) {
             auto& b = f.state.EscBaseline[kPause];
             for (char& c : b.SHA256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         "ESC baseline state hash 불일치"},
        // The first file is examined completely before the second one.
        {"off, first baseline damaged before second edit", false,
         [&](PauseFixture& f) {
             f.state.EscBaseline[kPause].DataBase64 = baselineFromBytes(true, "other").DataBase64;
             edit(f, kGarden);
         },
         "ESC baseline state hash 불일치"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PauseFixture f;
        testsupport::writeBytes(f.target(kPause), otherModPause("PauseLayout"));
        f.install(true);
        ASSERT_TRUE(f.state.EscActive);
        c.damage(f);
        auto r = f.run(c.esc);
        ASSERT_FALSE(r.isOk());
        EXPECT_EQ(r.error().text, c.want);
    }
}

// A pause layout changed by somebody else since ESC was written into it,
// decided by its members, file by file. Every cell of the table: option on or
// off, the file still carrying the change (another mod's member added, only
// reformatted, or the owned hash lost) or replaced (the base mod's update),
// for a file that existed before ESC came on and for one that did not (the
// vanilla copy's members stand for its original). The second file nobody
// touched takes the plain path in every cell. Each run ends with ESC off, and
// the first file then holds everyone else's change with the original's
// members.
TEST(BuildPausePatches, ChangedSinceWritten_EveryCellDecidedByMembers) {
    const CorpusRoles roles;
    if (!roles.present()) GTEST_SKIP() << "layout corpus not present";
    enum Change { OtherMember, Replaced, Reformatted, OwnedHashLost };
    struct Cell {
        const char* name;
        bool existedBefore;
        Change change;
        bool esc;
        bool written;        // the plan writes the changed file
        const char* notice;  // part of its one notice line
    };
    const char* keptOn = "ESC 변경은 그대로 있어 다시 쓰지 않았습니다. 바뀐 내용은 ESC를 끌 때에도 유지됩니다";
    const char* keptOnStandIn = "(원래 없던 파일이지만, ESC를 끄면 지우지 않고 ESC 항목만 기본(vanilla) 내용으로 되돌립니다)";
    const char* membersBack = "ESC 항목(fields, children)만 원래대로 되돌리고 다른 변경은 그대로 두었습니다";
    const char* membersBackStandIn =
        "ESC 항목(fields, children)만 기본(vanilla) 내용으로 되돌리고 다른 변경은 그대로 두었습니다. 원래 없던 "
        "파일이지만 그 변경을 지키려고 지우지 않았습니다";
    const char* reactivated = "다른 내용으로 바뀌어 있어 지금 파일에 ESC를 새로 적용했습니다. ESC를 끄면 지금 파일로 되돌아갑니다";
    const char* leftAlone = "다른 내용으로 바뀌어 ESC 변경이 남아 있지 않으므로 그대로 두었습니다";
    const Cell cells[] = {
        {"another mod's member, on", true, OtherMember, true, false, keptOn},
        {"another mod's member, off", true, OtherMember, false, true, membersBack},
        {"base mod's update, on", true, Replaced, true, true, reactivated},
        {"base mod's update, off", true, Replaced, false, false, leftAlone},
        {"no file before, another mod's member, on", false, OtherMember, true, false, keptOnStandIn},
        {"no file before, another mod's member, off", false, OtherMember, false, true, membersBackStandIn},
        {"no file before, base mod's update, on", false, Replaced, true, true, reactivated},
        {"no file before, base mod's update, off", false, Replaced, false, false, leftAlone},
        {"only reformatted, on", true, Reformatted, true, false, keptOn},
        {"only reformatted, off", true, Reformatted, false, true, membersBack},
        {"owned hash lost, on", true, OwnedHashLost, true, false, keptOn},
        {"owned hash lost, off", true, OwnedHashLost, false, true, membersBack},
    };
    const JSONValue basedOn = roles.otherModsMember();
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        PauseFixture f;
        if (c.existedBefore) testsupport::writeBytes(f.target(kPause), roles.before);
        testsupport::writeBytes(f.target(kGarden), roles.beforeGarden);
        Plan on = f.install(true);
        const std::string written = testsupport::readBytes(f.target(kPause));
        const std::string original = c.existedBefore ? roles.before : vanillaPause("PauseLayout");
        std::string expectedEnd = roles.before;
        switch (c.change) {
            case OtherMember:
                testsupport::writeBytes(f.target(kPause), withMember(written, "basedOn", basedOn));
                expectedEnd = withMember(original, "basedOn", basedOn);
                break;
            case Replaced:
                testsupport::writeBytes(f.target(kPause), roles.update);
                expectedEnd = roles.update;
                break;
            case Reformatted: {
                std::string tabs;
                for (size_t at = 0; at < written.size();) {
                    const bool indent = written.compare(at, 4, "    ") == 0;
                    tabs += indent ? std::string("\t") : written.substr(at, 1);
                    at += indent ? 4 : 1;
                }
                testsupport::writeBytes(f.target(kPause), "// a merge tool's form\n" + tabs);
                break;
            }
            case OwnedHashLost: f.state.EscOwnedHash.erase(kPause); break;
        }
        const std::string changed = testsupport::readBytes(f.target(kPause));
        const InstallerState loaded = f.state;

        Plan p = f.install(c.esc);
        const WriteOp* w = planfix::findWrite(p, kPause);
        EXPECT_EQ(w != nullptr, c.written);
        EXPECT_FALSE(planfix::hasDelete(p, kPause));
        if (c.change == Replaced && c.esc) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->Data, expectedOutput(roles.update, variantPause("PauseLayout")));
        }
        if (!c.written) {
            EXPECT_EQ(testsupport::readBytes(f.target(kPause)), changed);
        }
        ASSERT_EQ(p.Notices.size(), 1u);
        EXPECT_EQ(p.Notices[0].rfind(kPause + "가 ESC 적용 후 ", 0), 0u) << p.Notices[0];
        EXPECT_NE(p.Notices[0].find(c.notice), std::string::npos) << p.Notices[0];
        // The untouched file, on the plain path exactly as always.
        const WriteOp* g = planfix::findWrite(p, kGarden);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Data, c.esc ? planfix::findWrite(on, kGarden)->Data : roles.beforeGarden);

        if (c.esc) {
            EXPECT_TRUE(f.state.EscActive);
            EXPECT_EQ(f.state.EscOwnedHash.at(kPause), hashBytes(testsupport::readBytes(f.target(kPause))));
            EXPECT_EQ(f.state.EscBaseline.at(kGarden), loaded.EscBaseline.at(kGarden));
            if (c.change == Replaced) {
                EXPECT_EQ(f.state.EscBaseline.at(kPause), baselineFromBytes(true, roles.update));
            }
            if (c.change == Reformatted || c.change == OwnedHashLost) {
                EXPECT_EQ(f.state.EscBaseline.at(kPause), loaded.EscBaseline.at(kPause));
            }
            // The file is this installer's again: off takes the plain path.
            Plan off = f.install(false);
            EXPECT_TRUE(off.Notices.empty());
        }
        EXPECT_FALSE(f.state.EscActive);
        EXPECT_TRUE(f.state.EscBaseline.empty() && f.state.EscOwnedHash.empty());
        EXPECT_EQ(testsupport::readBytes(f.target(kPause)), expectedEnd);
        EXPECT_EQ(testsupport::readBytes(f.target(kGarden)), roles.beforeGarden);
    }
}

// The two files are decided one by one: each may take any path, whatever the
// other one takes.
TEST(BuildPausePatches, BothFilesChanged_EachDecidedOnItsOwn) {
    const CorpusRoles roles;
    if (!roles.present()) GTEST_SKIP() << "layout corpus not present";
    PauseFixture f;
    testsupport::writeBytes(f.target(kPause), roles.before);
    f.install(true);
    testsupport::writeBytes(f.target(kPause), roles.update);
    const std::string garden =
        withMember(testsupport::readBytes(f.target(kGarden)), "basedOn", roles.otherModsMember());
    testsupport::writeBytes(f.target(kGarden), garden);
    Plan off = f.install(false);
    ASSERT_EQ(off.Notices.size(), 2u);
    EXPECT_EQ(off.Notices[0].rfind(kPause + "가 ", 0), 0u);
    EXPECT_EQ(off.Notices[1].rfind(kGarden + "가 ", 0), 0u);
    EXPECT_EQ(planfix::findWrite(off, kPause), nullptr);
    EXPECT_EQ(testsupport::readBytes(f.target(kPause)), roles.update);
    EXPECT_EQ(testsupport::readBytes(f.target(kGarden)),
              withMember(vanillaPause("PauseLayoutGarden"), "basedOn", roles.otherModsMember()));
}

// Every real pause layout of the corpus as the original, edited by another
// tool after ESC came on, then ESC off or ESC on again. Each member the change
// sets is judged on its own; ours with other content mixed into it refuses
// the plan, naming the file and the member. ESC on again never records a
// baseline that still holds a member of ours, and either way the file ends,
// once ESC is off, with the original's members where ours stood and
// everything the other tool changed.
TEST(BuildPausePatches, EditedAfterEscOn_EveryCorpusLayout_MembersJudgedOneByOne) {
    const auto layouts = escedits::corpusPauseLayouts();
    if (layouts.empty()) GTEST_SKIP() << "layout corpus not present";
    using escedits::Edit;
    struct Case {
        const char* name;
        Edit edit;
        std::string mixed;  // the member refused, or ""
    };
    const Case cases[] = {
        {"a child appended", Edit::ChildAppended, "children"},
        {"the interval changed", Edit::IntervalChanged, ""},
        {"a key added to fields", Edit::FieldsKeyAdded, "fields"},
        {"the whole file replaced", Edit::Replaced, ""},
        {"a top-level member added", Edit::TopLevelMember, ""},
    };
    for (const auto& layout : layouts) {
        const std::string replacement = escedits::replacementFor(layout, layouts);
        ASSERT_FALSE(replacement.empty()) << layout.name;
        for (const auto& c : cases) {
            for (const bool esc : {false, true}) {
                SCOPED_TRACE(layout.name + ", " + c.name + (esc ? ", ESC on again" : ", ESC off"));
                PauseFixture f;
                testsupport::writeBytes(f.target(layout.rel), layout.bytes);
                f.install(true);
                const std::string editedText =
                    escedits::edited(c.edit, testsupport::readBytes(f.target(layout.rel)), replacement);
                testsupport::writeBytes(f.target(layout.rel), editedText);

                auto r = f.run(esc);
                if (!c.mixed.empty()) {
                    ASSERT_FALSE(r.isOk());
                    EXPECT_EQ(r.error().text.rfind(layout.rel + "의 ESC 항목 \"" + c.mixed + "\"에 이 모드가 ", 0), 0u)
                        << r.error().text;
                    continue;
                }
                ASSERT_TRUE(r.isOk()) << r.error().text;
                f.install(esc);
                const JSONValue variant = parseOrNull(variantPause(layout.rel == kPause ? "PauseLayout"
                                                                                        : "PauseLayoutGarden"));
                for (const auto& [rel, entry] : f.state.EscBaseline) {
                    if (!entry.Existed) continue;
                    EXPECT_FALSE(judgeEscMembers(parseOrNull(entry.Bytes().value()), variant).any()) << rel;
                }
                if (esc) f.install(false);
                EXPECT_FALSE(f.state.EscActive);
                const std::string now = testsupport::readBytes(f.target(layout.rel));
                if (c.edit == Edit::Replaced) {
                    EXPECT_EQ(now, replacement);
                } else {
                    EXPECT_EQ(parseOrNull(now), escedits::putBack(c.edit, layout.bytes, editedText));
                }
            }
        }
    }
}

// A pause layout deleted after ESC came on holds nothing of ours: ESC off
// plans nothing for it and drops its record with the rest; ESC on again is a
// first activation on the vanilla copy, which ESC off then deletes.
TEST(BuildPausePatches, DeletedAfterEscOn_NothingOfOursLeft) {
    struct Case {
        const char* name;
        bool pauseGone, gardenGone;
    };
    const Case cases[] = {{"first deleted", true, false}, {"both deleted", true, true}};
    for (const auto& c : cases) {
        for (const bool esc : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (esc ? ", ESC on again" : ", ESC off"));
            PauseFixture f;
            testsupport::writeBytes(f.target(kPause), otherModPause("PauseLayout"));
            testsupport::writeBytes(f.target(kGarden), otherModPause("PauseLayoutGarden"));
            Plan first = f.install(true);
            if (c.pauseGone) testsupport::removeTree(f.target(kPause));
            if (c.gardenGone) testsupport::removeTree(f.target(kGarden));

            Plan p = f.install(esc);
            const size_t gone = (c.pauseGone ? 1u : 0u) + (c.gardenGone ? 1u : 0u);
            ASSERT_EQ(p.Notices.size(), gone);
            EXPECT_EQ(p.Notices[0], kPause + (esc ? "가 ESC 적용 후 지워져 있어 기본(vanilla) 내용에 ESC를 새로 "
                                                    "적용했습니다. ESC를 끄면 이 파일을 다시 지웁니다"
                                                  : "가 ESC 적용 후 지워져 있어 되돌릴 ESC 변경이 없으므로 그대로 "
                                                    "두었습니다"));
            EXPECT_EQ(planfix::hasDelete(p, kPause), false);
            if (!esc) {
                EXPECT_EQ(planfix::findWrite(p, kPause), nullptr);
                EXPECT_FALSE(testsupport::pathExists(f.target(kPause)));
                EXPECT_EQ(p.Writes.size(), 2u - gone);
                EXPECT_FALSE(f.state.EscActive);
                EXPECT_TRUE(f.state.EscBaseline.empty() && f.state.EscOwnedHash.empty());
                continue;
            }
            ASSERT_NE(planfix::findWrite(p, kPause), nullptr);
            EXPECT_EQ(planfix::findWrite(p, kPause)->Data,
                      expectedOutput(vanillaPause("PauseLayout"), variantPause("PauseLayout")));
            EXPECT_EQ(f.state.EscBaseline.at(kPause), baselineFromBytes(false, ""));
            if (!c.gardenGone) {
                EXPECT_EQ(planfix::findWrite(p, kGarden)->Data, planfix::findWrite(first, kGarden)->Data);
            }
            f.install(false);
            EXPECT_FALSE(testsupport::pathExists(f.target(kPause)));
        }
    }
}

TEST(BuildPausePatches, UnreadableOrBrokenInputs_Reported) {
    auto parseError = [](const std::string& t) {
        auto r = parseJSONC(t);
        return r.isOk() ? std::string("<parsed>") : r.error().text;
    };
    const std::string broken = "{ \"fields\": ";
    struct FailCase {
        const char* name;
        std::function<void(PauseFixture&)> setup;
        std::string want;  // "" = the error is a file-system failure
        bool notFound;
    };
    const std::vector<FailCase> cases = {
        {"target does not parse", [&](PauseFixture& f) { testsupport::writeBytes(f.target(kGarden), broken); },
         "pause JSON 파싱 실패 global/ui/layouts/pauselayoutgardenhd.json: " + parseError(broken), false},
        {"vanilla does not parse",
         [&](PauseFixture& f) { testsupport::writeBytes(under(f.ctx.VanillaDir, kPause), "[1]"); },
         "pause JSON 파싱 실패 global/ui/layouts/pauselayouthd.json: " + parseError("[1]"), false},
        {"variant does not parse",
         [&](PauseFixture& f) { testsupport::writeBytes(under(f.ctx.VariantEscDir, kPause), broken); },
         parseError(broken), false},
        {"variant missing", [](PauseFixture& f) { testsupport::removeTree(under(f.ctx.VariantEscDir, kGarden)); }, "",
         true},
        {"no target file and no vanilla copy",
         [](PauseFixture& f) { testsupport::removeTree(under(f.ctx.VanillaDir, kGarden)); }, "", true},
        {"target unreadable", [](PauseFixture& f) { testsupport::makeDirs(f.target(kPause)); }, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PauseFixture f;
        c.setup(f);
        auto r = f.run(true);
        ASSERT_FALSE(r.isOk());
        if (!c.want.empty()) {
            EXPECT_EQ(r.error().text, c.want);
        }
        EXPECT_EQ(r.error().notFound(), c.notFound) << r.error().text;
    }
}

TEST(BuildPausePatches, TargetTopLevelNull_PlanFails) {
    PauseFixture f;
    testsupport::writeBytes(f.target(kPause), "null");
    auto r = f.run(true);
    ASSERT_FALSE(r.isOk());
    EXPECT_EQ(r.error().text.rfind("pause JSON 파싱 실패 global/ui/layouts/pauselayouthd.json: ", 0), 0u)
        << r.error().text;
}

TEST(BuildPausePatches, VariantWithoutChildren_OutputChildrenNull) {
    PauseFixture f;
    testsupport::writeBytes(under(f.ctx.VariantEscDir, kPause), "{\"fields\": {\"a\": 1}}");
    testsupport::writeBytes(under(f.ctx.VariantEscDir, kGarden), "null");
    auto r = f.run(true);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    JSONValue first = parseOrNull(r.value().Writes[0].Data);
    ASSERT_NE(member(first.asObject(), "children"), nullptr);
    EXPECT_TRUE(member(first.asObject(), "children")->isNull());
    EXPECT_EQ(*member(first.asObject(), "fields"), parseOrNull("{\"a\": 1}"));
    JSONValue second = parseOrNull(r.value().Writes[1].Data);
    EXPECT_TRUE(member(second.asObject(), "fields")->isNull());
    EXPECT_TRUE(member(second.asObject(), "children")->isNull());
    EXPECT_EQ(*stringMember(second.asObject(), "name"), "PauseLayoutGarden");
}

TEST(BuildPausePatches, EmptyFileBaseline_BecomesZeroByteWrite) {
    PauseFixture f;
    f.install(true);
    f.state.EscBaseline[kPause] = baselineFromBytes(true, "");
    auto r = f.run(false);
    ASSERT_TRUE(r.isOk()) << r.error().text;
    ASSERT_EQ(r.value().Writes.size(), 1u);
    EXPECT_EQ(r.value().Writes[0].Rel, kPause);
    EXPECT_TRUE(r.value().Writes[0].Data.empty());
    ASSERT_EQ(r.value().Deletes.size(), 1u);
    EXPECT_EQ(r.value().Deletes[0].Rel, kGarden);
}

TEST(ReadTargetOrBaseline, TargetFirstThenVanilla) {
    PauseFixture f;
    testsupport::writeBytes(f.target(kPause), "target bytes");
    auto fromTarget = readTargetOrBaseline(f.root, kPause, f.ctx);
    ASSERT_TRUE(fromTarget.isOk());
    EXPECT_EQ(fromTarget.value().content, "target bytes");
    EXPECT_TRUE(fromTarget.value().fromTarget);

    auto fromVanilla = readTargetOrBaseline(f.root, kGarden, f.ctx);
    ASSERT_TRUE(fromVanilla.isOk());
    EXPECT_EQ(fromVanilla.value().content, vanillaPause("PauseLayoutGarden"));
    EXPECT_FALSE(fromVanilla.value().fromTarget);

    auto neither = readTargetOrBaseline(f.root, "global/ui/layouts/nothing.json", f.ctx);
    ASSERT_FALSE(neither.isOk());
    EXPECT_TRUE(neither.error().notFound());

    auto outside = readTargetOrBaseline(f.root, "../escape.json", f.ctx);
    ASSERT_FALSE(outside.isOk());
    EXPECT_EQ(outside.error().text, "path traversal blocked: ../escape.json");
}

// Whether a layout carries this mod's ESC change is a matter of its "fields"
// and "children" alone, compared as parsed values.
TEST(EscChangeCarried, WholeWhenFieldsAndChildrenAreOurs) {
    const JSONValue variant = parseOrNull(variantPause("PauseLayout"));
    const std::string members =
        "\"fields\": {\"onOpen\": \"SaveAndExitGame\", \"priority\": 9001},\n"
        "\"children\": [{\"fields\": {\"interval\": 0}, \"name\": \"InstantLeave\"}]";
    struct Case {
        const char* name;
        std::string layout;
        bool carries;
    };
    const Case cases[] = {
        {"the variant itself", variantPause("PauseLayout"), true},
        {"other members, other form", "/* mod */ {\"name\": \"Other\", \"scale\": 2,\n" + members + ",}", true},
        {"vanilla", vanillaPause("PauseLayout"), false},
        {"another mod's", otherModPause("PauseLayout"), false},
        {"one child more",
         "{\"fields\": {\"onOpen\": \"SaveAndExitGame\", \"priority\": 9001}, \"children\": [{\"fields\": "
         "{\"interval\": 0}, \"name\": \"InstantLeave\"}, {\"name\": \"Mine\"}]}",
         false},
        // A merge tool that respells a number keeps the value, and the change.
        {"a number in another form",
         "{\"fields\": {\"onOpen\": \"SaveAndExitGame\", \"priority\": 9001.0}, \"children\": [{\"fields\": "
         "{\"interval\": 0}, \"name\": \"InstantLeave\"}]}",
         true},
        {"another number",
         "{\"fields\": {\"onOpen\": \"SaveAndExitGame\", \"priority\": 9002}, \"children\": [{\"fields\": "
         "{\"interval\": 0}, \"name\": \"InstantLeave\"}]}",
         false},
        {"no children", "{\"fields\": {\"onOpen\": \"SaveAndExitGame\", \"priority\": 9001}}", false},
        {"top-level null", "null", false},
    };
    for (const auto& c : cases) EXPECT_EQ(judgeEscMembers(parseOrNull(c.layout), variant).whole(), c.carries) << c.name;
    // A variant without a member stands for the null the patch writes.
    EXPECT_TRUE(
        judgeEscMembers(parseOrNull("{\"fields\": {}, \"children\": null}"), parseOrNull("{\"fields\": {}}")).whole());
}
