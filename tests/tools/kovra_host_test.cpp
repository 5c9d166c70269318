// The stand-in host as its users run it: the built program over the demo's game directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/audio/tone_check.h"
#include "support/temp_game_dir.h"

extern char** environ;

namespace kovra::test {
namespace {

namespace fs = std::filesystem;

// Frames after which the demo script has taken mirelo past its title into its first scene.
constexpr std::uint64_t DEMO_MIRELO_FRAMES = 1900;

struct Finished {
  int status = -1;  ///< the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

std::string text_of(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs a program with its standard output and error in files of dir.
class Child {
 public:
  Child(const fs::path& dir, std::vector<std::string> argv) : out_(dir / "out.txt"), err_(dir / "err.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }

  pid_t pid() const { return pid_; }

  Finished wait() {
    Finished f;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    f.out = text_of(out_);
    f.err = text_of(err_);
    return f;
  }

 private:
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
};

Finished run_program(const fs::path& dir, std::vector<std::string> argv) { return Child(dir, std::move(argv)).wait(); }

// The demo's game directories, written once by the demo generator.
class HostProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new TempGameDir();
    const Finished made = run_program(demo_->path(), {KOVRA_DEMO_GAME_PATH, demo_->path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }

  Finished host(std::vector<std::string> args) {
    args.insert(args.begin(), KOVRA_HOST_PATH);
    return run_program(dir_.path(), std::move(args));
  }
  static fs::path game(const char* name) { return demo_->path() / name; }
  fs::path saves() const { return dir_.path() / "saves"; }

  static TempGameDir* demo_;
  TempGameDir dir_;
};

TempGameDir* HostProgram::demo_ = nullptr;

TEST_F(HostProgram, HelpGoesToStandardOutput) {
  const Finished f = host({"--help"});
  EXPECT_EQ(f.status, 0);
  EXPECT_NE(f.out.find("usage: "), std::string::npos);
  EXPECT_NE(f.out.find("Input script"), std::string::npos);
  EXPECT_EQ(f.err, "");
  const Finished demo = run_program(dir_.path(), {KOVRA_DEMO_GAME_PATH, "--help"});
  EXPECT_EQ(demo.status, 0);
  EXPECT_NE(demo.out.find("usage: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path() / "--help"));
}

TEST_F(HostProgram, BadArgumentsExitWithTwoAndSayWhy) {
  const std::string g = game("mirelo").string();
  const std::string s = saves().string();
  dir_.write_text("bad.script", "0 key return\n# a comment\n\n120 wave 3\n");
  const std::string bad_script = (dir_.path() / "bad.script").string();
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{}, "GAME_DIR and SAVE_DIR are needed"},
      {{g}, "GAME_DIR and SAVE_DIR are needed"},
      {{g, s, "extra"}, "unexpected argument extra"},
      {{"--frames", "abc", g, s}, "--frames: not a whole number"},
      {{"-n", "-5", g, s}, "-n: not a whole number"},
      {{"--frames=12x", g, s}, "--frames: not a whole number"},
      {{"--rate", "100", g, s}, "--rate: not a whole number in 8000..192000: 100"},
      {{"--png-every", "0", "--png-dir", "p", g, s}, "--png-every: not a whole number"},
      {{"--png-every", "5", g, s}, "--png-every: needs --png-dir"},
      {{"--bogus", g, s}, "unknown option --bogus"},
      {{g, s, "--wav"}, "--wav needs a value"},
      {{"--game", "nope", g, s}, "--game: unknown game nope"},
      {{"--options", "[1]", g, s}, "--options: not a JSON object"},
      {{"--png", "/nonexistent/dir/x.png", g, s}, "--png: no directory /nonexistent/dir"},
      {{(dir_.path() / "none").string(), s}, "GAME_DIR: no directory"},
      {{"--script", "/nonexistent.script", g, s}, "--script: no file"},
      {{"--script", bad_script, g, s}, bad_script + ":4: unknown action wave"},
  };
  for (const Case& c : cases) {
    const Finished f = host(c.args);
    EXPECT_EQ(f.status, 2) << c.said;
    EXPECT_NE(f.err.find(c.said), std::string::npos) << f.err;
    EXPECT_EQ(f.out, "");
  }
  EXPECT_FALSE(fs::exists(saves()));
}

// The WAV's interleaved samples after checking its canonical header: 16-bit stereo at rate.
std::vector<std::int16_t> wav_samples(const fs::path& path, std::uint32_t rate) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  if (bytes.size() < 44) return {};
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), rate);
  EXPECT_EQ(u32(40), bytes.size() - 44);
  EXPECT_EQ(u32(4), bytes.size() - 8);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST_F(HostProgram, ScriptedRunWritesWhatTheGameShowsPlaysAndSays) {
  const fs::path out = dir_.path();
  constexpr std::uint32_t RATE = 22050;
  const Finished f = host({"-q", "--frames", std::to_string(DEMO_MIRELO_FRAMES), "--script",
                           KOVRA_SOURCE_DIR "/tools/demo-game/mirelo.script", "--png", (out / "last.png").string(),
                           "--png-dir", (out / "frames").string(), "--png-every", "500", "--wav",
                           (out / "run.wav").string(), "--rate", std::to_string(RATE), "--state",
                           (out / "state.json").string(), "--page-texts", (out / "pages.txt").string(), "--layout",
                           (out / "layout.json").string(), "--log", (out / "run.log").string(), game("mirelo").string(),
                           saves().string()});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "");  // quiet, and the log went to its file

  const std::string png = text_of(out / "last.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8));  // 640 x 400
  EXPECT_TRUE(fs::exists(out / "frames" / "frame-000500.png"));
  EXPECT_TRUE(fs::exists(out / "frames" / "frame-001000.png"));

  // The first scene's line, latched at its click wait.
  EXPECT_NE(text_of(out / "pages.txt").find("--- page text 1 at frame "), std::string::npos);
  EXPECT_NE(text_of(out / "pages.txt").find("はじめまして。"), std::string::npos);
  const std::string state = text_of(out / "state.json");
  EXPECT_NE(state.find(R"("schema":"pellisket.engine_state.v1")"), std::string::npos);
  EXPECT_NE(state.find(R"("state":"wait_key")"), std::string::npos) << state.substr(0, 400);
  EXPECT_NE(text_of(out / "layout.json").find(R"("schema":1)"), std::string::npos);
  EXPECT_TRUE(fs::exists(saves()));

  // The logo's tune (track 2: 440, 550, 660 Hz) and the opening's (track 16: 330, 412.5, 495 Hz)
  // are heard; a tone of neither is not. The tunes are half-second tones, so each is looked for in
  // quarter-second windows, of which some lie wholly inside one tone.
  const std::vector<std::int16_t> pcm = wav_samples(out / "run.wav", RATE);
  EXPECT_EQ(pcm.size(), 2u * DEMO_MIRELO_FRAMES * RATE / 60);
  auto loudest = [&](int channel, double hz) {
    const std::size_t window = 2 * RATE / 4;
    double most = 0.0;
    for (std::size_t at = 0; at + window <= pcm.size(); at += window) {
      most = std::max(most, tone_amplitude(std::span(pcm).subspan(at, window), channel, hz, RATE));
    }
    return most;
  };
  for (const double hz : {440.0, 550.0, 660.0, 330.0, 412.5, 495.0}) {
    EXPECT_GT(loudest(0, hz), 4000.0) << hz;
    EXPECT_GT(loudest(1, hz), 4000.0) << hz;
  }
  EXPECT_LT(loudest(0, 1000.0), 100.0);
}

TEST_F(HostProgram, InterruptStopsCleanlyAndKeepsWhatWasWritten) {
  const fs::path wav = dir_.path() / "cut.wav";
  Child child(dir_.path(), {KOVRA_HOST_PATH, "--frames", "100000000", "--rate", "8000", "--wav", wav.string(),
                            "--state", (dir_.path() / "state.json").string(), game("dravoli").string(),
                            saves().string()});
  ASSERT_GT(child.pid(), 0);
  // Interrupted once the run is well under way: a progress line has been printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (text_of(dir_.path() / "err.txt").find("engine steps/s") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child.pid(), SIGINT);
  const Finished f = child.wait();
  EXPECT_EQ(f.status, 130) << f.err;
  EXPECT_NE(f.err.find("interrupted after "), std::string::npos);
  EXPECT_FALSE(wav_samples(wav, 8000).empty());
  EXPECT_NE(text_of(dir_.path() / "state.json").find("pellisket.engine_state.v1"), std::string::npos);
}

}  // namespace
}  // namespace kovra::test
