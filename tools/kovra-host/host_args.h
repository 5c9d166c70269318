#pragma once
// The stand-in host's command line.

#include <cstdint>
#include <optional>
#include <string>

namespace kovra_host {

struct HostArgs {
  std::string game_dir;
  std::string save_dir;
  std::string cache_dir;  ///< empty: none
  std::string game_id;    ///< empty: detected
  std::string options_json;
  std::string library;
  std::uint64_t frames = 600;
  std::int32_t sample_rate = 48000;
  std::string png;             ///< the last frame
  std::string png_dir;         ///< every png_every frames
  std::uint64_t png_every = 0;
  std::string wav;
  std::string state;
  std::string page_texts;
  std::string layout;
  std::string log;  ///< empty: standard error
  std::string script;
  std::string probe;  ///< --probe: the directory to probe instead of a run
  bool unpaced = false;
  bool quiet = false;
  bool help = false;
};

/// The file the engine writes its log into, in the cache directory.
inline constexpr const char* ENGINE_LOG_FILE = "kovra_log.log";

/// The name of the picture that --png-dir keeps of a frame.
std::string frame_png_name(std::uint64_t frame);

/// GAME_DIR, SAVE_DIR or --cache-dir as the library takes it: absolute, naming the directory that
/// the system reaches through the path as given.
std::string root_path(const std::string& dir);

/// The usage text of --help.
std::string usage(const char* program);

/// The parsed arguments, or the error text (without the program name) of the first bad one.
struct ParsedArgs {
  std::optional<HostArgs> args;
  std::string error;
};

ParsedArgs parse_args(int argc, char** argv, const std::string& default_library);

}  // namespace kovra_host
