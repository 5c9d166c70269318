// probe_game_dir through the descriptor over a game directory made of the input: one byte choosing
// the game, the names' case, a data subdirectory and the capacity, then the bytes of every archive
// (the palvane executable too). The directory is written afresh for every input.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry_points.h"

using namespace kovra;
namespace fs = std::filesystem;

namespace {

const fs::path& probe_root() {
  return fuzz::scratch_dir("kovra-fuzz-probe");
}

std::string cased(std::string name, bool lower) {
  if (lower) {
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.u8();
  const auto archive = in.rest();

  static const std::vector<std::vector<std::string>> GAMES = {
      {"KEB_DATA.PAK"}, {"KEB2DATA.PAK"}, {"GOSR3DAT.PAK", "GOSR3SCN.PAK", "GOSR3.EXE"}, {"GOSR3DAT.PAK"}};
  const auto& names = GAMES[choice & 3];
  const bool lower = (choice & 4) != 0;
  const fs::path dir = (choice & 8) != 0 ? probe_root() / "DATA" : probe_root();
  const std::uint64_t capacity = fuzz::capacity_choice(static_cast<std::uint8_t>(choice >> 4));

  std::error_code ec;
  fs::remove_all(probe_root(), ec);
  fs::create_directories(dir);
  for (const auto& name : names) {
    std::ofstream(dir / cased(name, lower), std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }

  std::vector<char> buffer(4096, '\x7f');
  const std::int32_t status =
      fuzz::descriptor().probe_game_dir(probe_root().c_str(), nullptr, buffer.data(), capacity);
  fuzz::check(status >= -2 && status <= 1, "probe status");
  fuzz::check_copied(status, buffer.data(), capacity, true);
  return 0;
}
