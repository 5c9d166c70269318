// The options JSON and the value words of set_option: any text, parsed the way create_instance and
// set_option parse it; every value must land in its documented range.

#include <string>

#include "fuzz_support.h"
#include "plugin/options.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ParsedOptions options = parse_options(text.c_str());
  fuzz::check(options.flags < 16, "only flag bits 0..3 come from options");
  fuzz::check(!options.auto_speed || (*options.auto_speed >= 10 && *options.auto_speed <= 1000), "auto speed range");
  fuzz::check(!options.music_volume || (*options.music_volume >= 0 && *options.music_volume <= 1000), "music volume");
  fuzz::check(!options.sound_volume || (*options.sound_volume >= 0 && *options.sound_volume <= 1000), "sound volume");

  (void)parse_bool_word(text);
  const auto speed = parse_auto_speed(text);
  fuzz::check(!speed || (*speed >= 10 && *speed <= 1000), "auto speed word range");
  const auto volume = parse_volume(text);
  fuzz::check(!volume || (*volume >= 0 && *volume <= 1000), "volume word range");
  (void)game_number_from_id(text.c_str());
  return 0;
}
