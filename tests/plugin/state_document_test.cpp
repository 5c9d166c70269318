/*
 * Checks the JSON document that copy_state_document writes about a runtime, from before the start
 * through running, paused, hung, faulted and ended. The fixture writes a small game and puts a
 * ScriptedEngine in the real engine's place. A test first scripts that engine, then calls make and
 * start_engine, and reads the parsed result of document(). The capture member tells how the
 * snapshot was come by: its status gives the outcome and its safepoint the place it was taken.
 */
#include "plugin/state_document.h"

#include <gtest/gtest.h>

#include "plugin/plugin_fixture.h"

namespace kovra::test {
namespace {

class StateDocument : public ::testing::Test {
 protected:
  void SetUp() override { write_startable_game(dirs.game, GameKind::MIRELO); }
  // The runtime is ended here, while the scripted engine and the folders it uses still exist. The
  // pointer is null if make was never called or failed.
  void TearDown() override {
    if (rt) destroy_runtime(std::move(rt));
  }
  // The runtime is made but not started, which leaves a test room to change the mailbox or record
  // missing keys before start_engine.
  void make(std::uint32_t game = 0) {
    RuntimeConfig config = dirs.config(game);
    rt = create_runtime(&config, {}, engine.runner());
    ASSERT_NE(rt, nullptr);
  }
  // The engine gets 200 ms to answer; a loaded machine may miss that now and then, so a missed
  // answer is asked again (a few seconds in all) unless the test wants the engine silent.
  Json document(bool engine_answers = true) {
    std::vector<char> buffer(1 << 20);
    Json doc;
    // 25 rounds of 200 ms come to about 5 seconds. If every round is missed, the last document is
    // returned and the caller's own checks fail.
    for (int attempt = 0; attempt < 25; ++attempt) {
      EXPECT_EQ(copy_state_document(*rt, buffer.data(), buffer.size()), 1);
      doc = Json::parse(buffer.data());
      // Both members are needed: cached alone is no miss, since a runtime not yet started and one
      // that ended normally also report it.
      const bool missed = doc["capture"]["status"] == "timed_out_engine_hung" && doc["capture"]["safepoint"] == "cached";
      if (!engine_answers || !missed) break;
    }
    return doc;
  }

  RuntimeDirs dirs;
  ScriptedEngine engine;
  std::unique_ptr<EngineRuntime> rt;
};

TEST_F(StateDocument, BeforeTheStart) {
  make();
  // Set straight in the shared step context. With no engine running it must still show up as the
  // program counter, as scn_cur and in atomic_progress.
  rt->mailbox->step_context->offset = 77;
  const Json doc = document();
  // The fixed counts of members catch a key added to or lost from the document, which the checks
  // on single keys would not notice.
  EXPECT_EQ(doc.size(), 46u);
  EXPECT_EQ(doc["engineSpecific"].size(), 14u);
  EXPECT_EQ(doc["capture"]["status"], "offline");
  EXPECT_EQ(doc["capture"]["safepoint"], "cached");
  EXPECT_EQ(doc["capture"]["truncated"], false);
  EXPECT_EQ(doc["execution"]["phase"], "booting");
  EXPECT_EQ(doc["execution"]["programCounter"], 77);
  EXPECT_EQ(doc["engineSpecific"]["scn_cur"], 77);
  EXPECT_EQ(doc["media"]["activeLayers"], 1);
  EXPECT_EQ(doc["engineSpecific"]["savepoint"], nullptr);
  EXPECT_EQ(doc["engineSpecific"]["selectpoint"], nullptr);
  EXPECT_EQ(doc["io"]["mountedArchives"], Json::parse(R"([{"entries":null,"name":"KEB_DATA.PAK"}])"));
  EXPECT_EQ(doc["execution"]["activeScript"], "scn000.dat");
  EXPECT_EQ(doc["execution"]["activeLabel"], "blk:0");
  EXPECT_EQ(doc["engineSpecific"]["data_dir_relative"], "<game>");
  EXPECT_EQ(doc["engineSpecific"]["atomic_progress"],
            Json::parse(R"({"blk":0,"last_opcode":0,"offset":77,"scn":0,"step_counter":0})"));
  EXPECT_EQ(doc["data"]["bankDigests"]["flags"], "fnv1a64:0000000000000000");
  EXPECT_EQ(doc["schema"], "pellisket.engine_state.v1");
  EXPECT_EQ(doc["state"], "jingle");
}

TEST_F(StateDocument, KeysComeOutInByteOrderAndCompact) {
  // Another game than the default, so the title, the variant and the number of archives below must
  // follow the configured game.
  make(3);
  std::vector<char> buffer(1 << 20);
  ASSERT_EQ(copy_state_document(*rt, buffer.data(), buffer.size()), 1);
  const std::string text = buffer.data();
  EXPECT_EQ(text.rfind(R"({"abiVersion":1,"audio_frames":0,"auto_mode":false,"block":0,"capture":{"safepoint":"cached",)", 0), 0u);
  EXPECT_EQ(Json::parse(text).dump(), text);  // compact, members sorted
  // The text needs one byte more than its length for the closing zero, so a buffer of exactly
  // text.size() is too small.
  EXPECT_EQ(copy_state_document(*rt, buffer.data(), text.size()), -2);
  // A null buffer is refused like a short one; unlike copy_text_layout, this call does not report
  // the length needed.
  EXPECT_EQ(copy_state_document(*rt, nullptr, 0), -2);
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc["io"]["mountedArchives"].size(), 2u);
  EXPECT_EQ(doc["title"], "Pal Vane");
  EXPECT_EQ(doc["engineVariant"], "gosr3");
}

TEST_F(StateDocument, AFreshSnapshotFromTheEngine) {
  // Set before start_engine, so that the first frame already carries the menu wait and the
  // commands.
  engine.state().on_frame = [](std::uint64_t, ScriptedFrame& f) {
    f.wait.wait_kind = WaitKind::MENU;
    f.wait.blk = -1;
    f.commands = {{"load", 1}, {"odd", 0}};
  };
  make();
  ASSERT_EQ(start_engine(*rt), 0);
  const Json doc = document();
  EXPECT_EQ(doc["capture"]["status"], "ok");
  EXPECT_EQ(doc["capture"]["safepoint"], "frame_boundary");
  EXPECT_EQ(doc["execution"]["activeScript"], "frame1");
  EXPECT_EQ(doc["execution"]["phase"], "waiting");
  EXPECT_EQ(doc["execution"]["activeLabel"], "blk:-1");
  EXPECT_EQ(doc["state"], "menu");
  // A known command gets a label for display, here Load Data; an unknown one falls back to its own
  // name. The numeric flags come out as true and false.
  EXPECT_EQ(doc["commands"], Json::parse(R"([{"command":"load","enabled":true,"label":"Load Data"},
                                              {"command":"odd","enabled":false,"label":"odd"}])"));
  EXPECT_EQ(doc["engineSpecific"]["savepoint"]["bg_type"], "background");
  EXPECT_EQ(doc["media"]["activeLayers"], 1);
}

TEST_F(StateDocument, RegistersNamedValuesAndMissingKeys) {
  // The numbers are chosen to pass each limit: 80 registers of which the first 70 are not zero,
  // and 20 missing keys that overlap with those recorded in the mailbox below.
  engine.state().snapshot = [](std::uint64_t) {
    StateSnapshot s;
    for (int i = 0; i < 80; ++i) s.digest.registers.push_back(i < 70 ? i + 1 : 0);
    s.digest.named_values = {{"story_day", 3}, {"hour", -1}};
    for (int i = 0; i < 20; ++i) s.missing_resources.push_back("pak:S" + std::to_string(i));
    s.character_no = {1, 255, 7};
    s.unhandled_opcodes = {{0x0f, 2}, {0xa0, 1}};
    s.digest.registers_digest = 0xABC;
    return s;
  };
  make();
  // Starts at S19, the last key of the snapshot. The document joins both lists and counts S19
  // once, giving 40 keys, S0 to S39; it keeps the newest 32, so S8 comes first.
  for (int i = 19; i < 40; ++i) remember_missing_key(*rt->mailbox, "pak:S" + std::to_string(i));
  ASSERT_EQ(start_engine(*rt), 0);
  const Json doc = document();
  const Json& samples = doc["data"]["sampleNumbers"];
  // The first 64 registers and the two named values. Registers from 64 on are left out here, while
  // engineSpecific.flags still lists all 80.
  EXPECT_EQ(samples.size(), 66u);
  EXPECT_EQ(samples["flag[0]"], 1);
  EXPECT_EQ(samples["flag[63]"], 64);
  EXPECT_FALSE(samples.contains("flag[64]"));
  EXPECT_EQ(samples["hour"], -1);
  EXPECT_EQ(samples.begin().key(), "flag[0]");
  EXPECT_EQ(std::next(samples.begin(), 1).key(), "flag[10]");  // "flag[10]" sorts before "flag[1]"
  EXPECT_EQ(doc["engineSpecific"]["extras"], Json::parse(R"({"hour":-1,"story_day":3})"));
  EXPECT_EQ(doc["data"]["flagCount"], 80);
  EXPECT_EQ(doc["data"]["nonZeroFlagCount"], 70);
  // The digest is padded with zeros to 16 hex digits, in lower case.
  EXPECT_EQ(doc["data"]["bankDigests"]["flags"], "fnv1a64:0000000000000abc");
  EXPECT_EQ(doc["engineSpecific"]["flags"].size(), 80u);
  EXPECT_EQ(doc["media"]["activeLayers"], 3);
  // Opcodes become keys of two hex digits, so 0x0f keeps its leading zero.
  EXPECT_EQ(doc["faultContext"]["unimplementedOps"], Json::parse(R"({"0x0f":2,"0xa0":1})"));
  const Json& missing = doc["io"]["missingResources"];
  ASSERT_EQ(missing.size(), 32u);
  EXPECT_EQ(missing.front(), "pak:S8");
  EXPECT_EQ(missing.back(), "pak:S39");
  EXPECT_EQ(doc["engineSpecific"]["asset_misses"], missing);
}

TEST_F(StateDocument, PausedEngineStillAnswers) {
  make();
  ASSERT_EQ(start_engine(*rt), 0);
  set_paused(*rt, true);
  const Json doc = document();
  EXPECT_EQ(doc["capture"]["status"], "paused");
  EXPECT_EQ(doc["execution"]["phase"], "paused");
  // The hung mark is set while the engine is paused and must outlast the end of the pause, when
  // the status turns from paused to timed out.
  rt->hung = true;
  set_paused(*rt, false);
  EXPECT_EQ(document()["capture"]["status"], "timed_out_engine_hung");
}

TEST_F(StateDocument, AnEngineThatDoesNotAnswerTimesOut) {
  engine.state().hang_after = 1;
  make();
  ASSERT_EQ(start_engine(*rt), 0);
  // No second try here: a silent engine is what the test wants, and asking 25 times would only
  // cost time.
  const Json doc = document(false);
  EXPECT_EQ(doc["capture"]["status"], "timed_out_engine_hung");
  EXPECT_EQ(doc["capture"]["safepoint"], "cached");
  // The request is withdrawn after the time-out, so that an engine coming back later does not find
  // it still waiting.
  EXPECT_FALSE(rt->mailbox->snapshot_requested);
}

TEST_F(StateDocument, ErrorsAndTheEnd) {
  engine.state().end_after = 2;
  engine.state().end_error = "engine panic: boom";
  engine.state().end_as_fault = true;
  make();
  ASSERT_EQ(start_engine(*rt), 0);
  // start_engine still answers 0; the fault shows first as the -1 of this tick, where a normal end
  // gives 0.
  EXPECT_EQ(run_tick(rt.get(), 0.25), -1);
  const Json doc = document();
  EXPECT_EQ(doc["capture"]["status"], "fault_cached");
  EXPECT_EQ(doc["capture"]["safepoint"], "fault_handler");
  EXPECT_EQ(doc["execution"]["phase"], "faulted");
  EXPECT_EQ(doc["faultContext"]["lastErrorCode"], "engine_fault");
  EXPECT_EQ(doc["faultContext"]["lastErrorMessage"], "engine panic: boom");
  EXPECT_EQ(doc["last_error"], "engine panic: boom");
  // The one error reaches the fault context, last_error and the log, but is counted once.
  EXPECT_EQ(doc["recent_log"], Json::array({"engine panic: boom"}));
  EXPECT_EQ(doc["error_count"], 1);
}

TEST_F(StateDocument, NormalEndKeepsTheFinalSnapshot) {
  engine.state().end_after = 1;
  make();
  ASSERT_EQ(start_engine(*rt), 0);
  EXPECT_EQ(run_tick(rt.get(), 0.25), 0);
  const Json doc = document();
  // After a normal end the final snapshot is a good result, so the status is ok although nothing
  // fresh was taken.
  EXPECT_EQ(doc["capture"]["status"], "ok");
  EXPECT_EQ(doc["capture"]["safepoint"], "cached");
  EXPECT_EQ(doc["execution"]["phase"], "halted");
  EXPECT_EQ(doc["execution"]["activeScript"], "frame0");
  EXPECT_EQ(doc["faultContext"]["lastErrorCode"], nullptr);
}

TEST(StateDocumentParts, ScriptLocationsNameTheScenarioFiles) {
  // Each entry holds pc, scenario, block and opcode. Scenario 31 tells hex names from decimal
  // ones, 7 shows the padding, and -1 stands for no scenario and gives an empty name.
  const std::vector<RecentOp> ops = {{0x10, 31, 2, 0xAB}, {5, 7, -1, 0}, {0, -1, 0, 1}};
  struct Case {
    GameKind game;
    std::vector<std::string> scripts;
  };
  // PALVANE names its files by four hex digits, so 31 becomes 001f; the other two use three
  // decimal digits, 031.
  for (const Case& c : {Case{GameKind::PALVANE, {"001f.SCN", "0007.SCN", ""}},
                        Case{GameKind::MIRELO, {"scn031.dat", "scn007.dat", ""}},
                        Case{GameKind::DRAVOLI, {"031.scn", "007.scn", ""}}}) {
    const Json out = script_location_json(c.game, ops);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i]["script"], c.scripts[i]);
  }
  // The opcode appears twice, as the text 0xab and as the number 171, and line repeats the block.
  EXPECT_EQ(script_location_json(GameKind::MIRELO, ops)[0],
            Json::parse(R"({"blk":2,"line":2,"op":"0xab","opcode":171,"pc":16,"scn":31,"script":"scn031.dat"})"));
}

}  // namespace
}  // namespace kovra::test
