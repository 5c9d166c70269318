/*
 * Makes sample inputs for the options, describe_save and probe targets and hands them to the
 * caller's sink. Options are plain text, while save and probe inputs start with the choice bytes
 * their targets read first.
 */
#include <string>

#include "seeds.h"
#include "support/engine_state_builder.h"
#include "support/vuskpack_writer.h"

namespace kovra::fuzz_seeds {
namespace {

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

// describe_save input: capacity choice 3 (plenty), the metadata length + 1 (0: none), metadata, data.
Bytes save_input(const std::string* metadata, const Bytes& data) {
  const Bytes fields = metadata ? text(*metadata) : Bytes{};
  Bytes rest(fields.size() + data.size());
  std::copy(fields.begin(), fields.end(), rest.begin());
  std::copy(data.begin(), data.end(), rest.begin() + static_cast<std::ptrdiff_t>(fields.size()));
  // Adding 1 keeps missing metadata (0) apart from an empty string (1). The length has a single
  // byte, so metadata must stay within 254 characters.
  return with_prefix({3, static_cast<std::uint8_t>(metadata ? metadata->size() + 1 : 0)}, rest);
}

}  // namespace

void plugin_seeds(const SeedSink& sink) {
  const char* options[] = {
      R"({"effects":false,"demo":true,"start_scn":12,"seed":5})",
      R"({"auto_speed":"fast","music_volume":1.0,"sound_volume":"40","text_layout_tracking":1,"in_game_text_selection":false})",
      R"({"start_scn":12.0,"seed":-5,"auto_speed":250.0,"music_volume":0.25,"sound_volume":-4})",
      R"([1,2])",
      R"({)",
      " 100.5 ",
  };
  for (std::size_t i = 0; i < std::size(options); ++i) sink("options", "options" + std::to_string(i), text(options[i]));

  const std::string palvane_system = R"({"path":"/sdcard/saves/PALVANE99.DAT"})";
  const std::string named = R"({"file_name":5,"name":"mirelo3.dat"})";
  for (std::size_t size : {232u, 274u, 286u, 341u}) {
    // Without metadata, only the size and content of the data are left to go by.
    sink("describe_save", "bare" + std::to_string(size), save_input(nullptr, Bytes(size, 0x01)));
  }
  sink("describe_save", "system_file", save_input(&palvane_system, Bytes(341, 0x02)));
  sink("describe_save", "named_short", save_input(&named, Bytes(100, 0x80)));

  std::vector<test::PackFile> files = {{"KNJ_ALL.KNJ", Bytes(144, 0x55)}, {"BG01.QK2", text("VUSK256")}};
  const Bytes archive = test::build_vuskpack(test::padded_archive_files(files), test::random_vusk_key(7));
  // Choice byte: game in bits 0..1, lower-case names (4), a DATA subdirectory (8), capacity 4096 (0x30).
  for (std::uint8_t choice : {0x30, 0x31, 0x32, 0x37, 0x3B}) {
    // For example 0x37 is game 3 with lower-case names, and 0x3B game 3 inside DATA. The seed's
    // name carries the byte in decimal, so these two are game55 and game59.
    sink("probe", "game" + std::to_string(choice), with_prefix({choice}, archive));
  }
  // Nothing follows the choice byte, so the target writes KEB_DATA.PAK with zero length.
  sink("probe", "empty_archive", Bytes{0x30});
}

}  // namespace kovra::fuzz_seeds
