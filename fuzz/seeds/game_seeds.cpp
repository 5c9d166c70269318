/*
 * Makes sample inputs for the bookmark, SDT frame, executable scan and scenario targets of the
 * three games and hands them to the caller's sink. Bookmarks come from the engine's own encoders,
 * the other files from the test writers, and shortened copies stand beside whole ones. The leading
 * bytes of SDT and scenario seeds must agree with the order in which their fuzz targets read them,
 * or the file behind them is taken apart at the wrong place.
 */
#include <string>

#include "core/games/dravoli/dravoli_bookmark.h"
#include "core/games/mirelo/mirelo_bookmark.h"
#include "core/games/palvane/palvane_bookmark.h"
#include "seeds.h"
#include "support/executable_writer.h"
#include "support/lzss_encoder.h"
#include "support/scenario_writer.h"

namespace kovra::fuzz_seeds {
namespace {

// The fields all hold different values, and the two bytes of 0x1234 differ too, so fields swapped
// or bytes turned round would show in the encoded bookmark.
ScenePoint sample_point() {
  ScenePoint p;
  p.scn_offset = 0x1234;
  p.bg_no = 7;
  p.character_no = {3, 255, 9};
  p.scn = 12;
  p.blk = 2;
  p.current_music = 5;
  p.bg_type = 1;
  return p;
}

void bookmark_seeds(const SeedSink& sink) {
  MireloSeenFlags marks{};
  MireloFlags flags{};
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = static_cast<std::int32_t>(i % 3);
  flags[1] = 4;
  const Bytes mirelo = encode_mirelo_bookmark(sample_point(), marks, flags);
  sink("bookmark_mirelo", "whole", mirelo);
  // The encoded bookmark has to be at least 7 bytes long for this range to be valid; the 40 bytes
  // of the short Dravoli one ask the same.
  sink("bookmark_mirelo", "short", Bytes(mirelo.begin(), mirelo.begin() + 7));
  DravoliVars vars{};
  // Stays within a byte: entry 51 is 255 and entry 52 wraps to 4.
  for (std::size_t i = 0; i < vars.size(); ++i) vars[i] = static_cast<std::int32_t>(i * 5 % 256);
  const Bytes dravoli = encode_dravoli_bookmark(sample_point(), vars);
  sink("bookmark_dravoli", "whole", dravoli);
  sink("bookmark_dravoli", "short", Bytes(dravoli.begin(), dravoli.begin() + 40));
  PalvaneVars palvane_vars{};
  for (std::size_t i = 0; i < palvane_vars.size(); ++i) palvane_vars[i] = static_cast<std::int32_t>(i % 7);
  const Bytes palvane = encode_palvane_bookmark(sample_point(), palvane_vars);
  sink("bookmark_palvane", "whole", palvane);
  // Parentheses matter here: one byte of value 3, where braces would make the two bytes 1 and 3.
  sink("bookmark_palvane", "one_byte", Bytes(1, 3));
  // The same target reads its input as the system file too.
  Bytes system_file(PALVANE_SYSTEM_FILE_SIZE, 0);
  for (std::size_t i = 0; i < system_file.size(); ++i) system_file[i] = static_cast<std::uint8_t>(i * 3);
  sink("bookmark_palvane", "system_file", system_file);
}

void sdt_seeds(const SeedSink& sink) {
  Bytes pixels(336 * 400);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i / 336 + i % 7) & 15);
  // The entry's size field, four bytes with the low one first: 336 * 400 = 134400 = 0x020D00 gives
  // 00 0D 02 00.
  Bytes frame = {static_cast<std::uint8_t>(pixels.size()), static_cast<std::uint8_t>(pixels.size() >> 8),
                 static_cast<std::uint8_t>(pixels.size() >> 16), 0};
  const Bytes packed = test::lzss_encode(pixels);
  frame.insert(frame.end(), packed.begin(), packed.end());
  // Size choice, small width and height, then the entry.
  sink("sdt", "opening_frame", with_prefix({0, 0, 0}, frame));
  // Choice 3 takes the small size, and the target turns 7 and 5 into 7 % 11 - 2 = 5 by 5 % 11 - 2
  // = 3 pixels. The size field still declares 134400 bytes, with only 36 packed bytes after it.
  sink("sdt", "small_frame", with_prefix({3, 7, 5}, Bytes(frame.begin(), frame.begin() + 40)));
  // A 2 by 2 frame whose entry ends inside the size field, so there is no packed stream at all and
  // the reference picture stays zero.
  sink("sdt", "three_bytes", with_prefix({3, 4, 4}, Bytes{1, 2, 3}));
}

// Scenario target input: the block to start at, the click mask, then the scenario file. Every byte
// value of a game's opcode table gets a program of its own, that opcode with small operands
// between the block's start and the game's end opcode, and a message section of short texts.
void scenario_seeds(const SeedSink& sink) {
  struct Game {
    const char* target;
    std::uint8_t end_opcode;
  };
  const Game games[] = {{"scenario_mirelo", 0xFF}, {"scenario_dravoli", 0x20}, {"scenario_palvane", 0x20}};
  const Bytes messages = test::message_section({{0x80, 0x01, 0x80, 0x02, 0x00}, {'a', 'b', 0x0A, 0x00}, {0x00}});
  for (const Game& game : games) {
    // An int, since a byte counter would wrap from 255 to 0 and never end the loop. With two
    // operand values and three games this makes 1536 seeds.
    for (int op = 0; op < 256; ++op) {
      for (std::uint8_t operand : {0, 1}) {
        // Nine bytes in all: opcode 5 with operand 1 for Dravoli is 05, seven times 01, then 20.
        Bytes block = {static_cast<std::uint8_t>(op)};
        block.insert(block.end(), 7, operand);
        block.push_back(game.end_opcode);
        // The first block holds the end opcode alone and the second the program, which the 1 in
        // the prefix selects. The mask 0x55 has every other bit set, so clicks come after
        // alternate frames.
        const Bytes script = test::build_script_section({{game.end_opcode}, block});
        sink(game.target, "op" + std::to_string(op) + "_" + std::to_string(operand),
             with_prefix({1, 0x55}, test::write_scenario(script, messages)));
      }
    }
  }
}

void exe_seeds(const SeedSink& sink) {
  // The same arguments as for the gosr3.exe that the Palvane scenario target writes for its
  // start-up preparation, which has to succeed there.
  sink("exe_scan", "found", test::write_petal_executable(400, 100, 200, 202));
  sink("exe_scan", "first_position", test::write_petal_executable(400, 100, 200, 201));
  sink("exe_scan", "no_section_name", test::write_petal_executable(1200, 1025, 200, 300));
}

}  // namespace

void game_seeds(const SeedSink& sink) {
  bookmark_seeds(sink);
  sdt_seeds(sink);
  exe_seeds(sink);
  scenario_seeds(sink);
}

}  // namespace kovra::fuzz_seeds
