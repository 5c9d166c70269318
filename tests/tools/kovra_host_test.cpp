// The stand-in host as its users run it: the built program over the demo's game directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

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
  int signal = 0;   ///< the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

std::string text_of(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs a program with its standard output and error in files of dir, in the working directory cwd
// (empty: this process's); with err_fd, its standard error is that descriptor instead.
class Child {
 public:
  Child(const fs::path& dir, std::vector<std::string> argv, const fs::path& cwd = {}, int err_fd = -1)
      : out_(dir / "out.txt"), err_(err_fd >= 0 ? fs::path() : dir / "err.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }

  // A program that a failed test left running is ended.
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  fs::path err_path() const { return err_; }

  /// Whether the program has ended; it stays to be waited for.
  bool ended() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  Finished wait() {
    Finished f;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      f.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    pid_ = -1;
    f.out = text_of(out_);
    if (!err_.empty()) f.err = text_of(err_);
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
  // One file by other names: through a directory and back, and through a link to the directory.
  const std::string out = (dir_.path() / "out").string();
  const std::string out_again = (dir_.make_dir("sub") / ".." / "out").string();
  fs::create_directory_symlink(dir_.path(), dir_.path() / "link");
  const std::string out_linked = (dir_.path() / "link" / "out").string();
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
      {{"--probe", g, g, s}, "--probe takes no GAME_DIR or SAVE_DIR"},
      {{"--png", out, "--wav", out, g, s}, "--png and --wav name the same path " + out},
      {{"--state", out, "--log", out_again, g, s},
       "--state and --log name the same file: " + out + " and " + out_again},
      {{"--layout", out_linked, "--page-texts", out, g, s},
       "--page-texts and --layout name the same file: " + out + " and " + out_linked},
      {{"--png-dir", out, "--wav", out, g, s}, "--wav and --png-dir name the same path " + out},
      {{"--cache-dir", out, "--log", out, g, s}, "--log and --cache-dir name the same path " + out},
  };
  for (const Case& c : cases) {
    const Finished f = host(c.args);
    EXPECT_EQ(f.status, 2) << c.said;
    EXPECT_NE(f.err.find(c.said), std::string::npos) << f.err;
    EXPECT_EQ(f.out, "");
  }
  EXPECT_FALSE(fs::exists(saves()));
  EXPECT_FALSE(fs::exists(out));
  // An option's error is one line that points at --help, not the help itself.
  const Finished f = host({"--frames", "abc", g, s});
  EXPECT_EQ(f.err, std::string("kovra-host: --frames: not a whole number in 0..100000000: abc (see ") +
                       KOVRA_HOST_PATH + " --help)\n");
}

// A game directory that cannot be read is said to be so, with the reason, not taken for a directory
// without a game. Root reads every directory: a host started by root runs as nobody here, from a
// copy beside the directory (the build's own folders need not be open to nobody).
TEST_F(HostProgram, UnreadableGameDirectoryIsSaidSo) {
  const fs::path top = dir_.path();
  fs::permissions(top, fs::perms::all);
  fs::copy_file(KOVRA_HOST_PATH, top / "kovra-host");
  const fs::path locked = dir_.make_dir("locked");
  fs::permissions(locked, fs::perms::none);
  std::vector<std::string> args = {(top / "kovra-host").string(), locked.string(), (top / "saves").string()};
  if (geteuid() == 0) args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const Finished f = Child(top, args).wait();
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(f.status, 2) << f.err;
  EXPECT_NE(f.err.find("kovra-host: GAME_DIR: cannot read " + locked.string() + ": Permission denied"),
            std::string::npos)
      << f.err;
}

// A directory b/ln/.. as the system finds it: b/ln is a link to a/deep, so b/ln/.. is a.
void make_link_and_dot_dot(const fs::path& top) {
  fs::create_directories(top / "a/deep");
  fs::create_directories(top / "b");
  fs::create_directory_symlink("../a/deep", top / "b/ln");
}

// Two outputs that write one file are refused, whichever way they reach it: a hard link, a link to
// a file not made yet (also through a second link), a link to the directory, a link followed by
// "..", or a file that a directory option makes (a frame picture that the run writes, the engine's
// log file; two pictures that are one file). So is an output on an input: the script, the library
// loaded or a file in GAME_DIR. Outputs that only look alike run, and so do two on one character
// device.
TEST_F(HostProgram, OutputsThatWriteOneFileAreRefused) {
  const fs::path top = dir_.path();
  // A game of its own: a run that wrote over one of its files spoils no other run.
  fs::copy(game("mirelo"), top / "game", fs::copy_options::recursive);
  make_link_and_dot_dot(top);
  const std::string script = "# nothing to do\n";
  dir_.write_text("s.txt", script);
  fs::create_hard_link(top / "s.txt", top / "s2.txt");
  dir_.write_text("ps/frame-000060.png", script);
  fs::copy_file(KOVRA_STAND_IN_PLUGIN_PATH, top / "plugin.so");
  fs::create_directories(top / "pe");
  fs::create_symlink("frame-000005.png", top / "pe/frame-000010.png");
  dir_.write_text("ph/frame-000020.png", "an earlier run's picture");
  fs::create_hard_link(top / "ph/frame-000020.png", top / "ph/frame-000040.png");
  fs::create_directories(top / "pg");
  fs::create_symlink("../game/KEB_DATA.PAK", top / "pg/frame-000060.png");
  ASSERT_EQ(mkfifo((top / "f.fifo").c_str(), 0644), 0);
  dir_.write_text("h1", "");
  fs::create_hard_link(top / "h1", top / "h2");
  dir_.write_text("pd/frame-000060.png", "an earlier run's picture");
  fs::create_hard_link(top / "pd/frame-000060.png", top / "old.png");
  fs::create_symlink("../later.wav", top / "pd/frame-000180.png");
  fs::create_symlink("future.json", top / "sl");
  fs::create_symlink("sl", top / "chain");
  dir_.make_dir("c");
  fs::create_directory_symlink("c", top / "cl");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> refused = {
      {{"--wav", "h1", "--state", "h2"}, "--wav and --state name the same file: h1 and h2 are links to one file"},
      {{"--state", "future.json", "--layout", "sl"}, "--state and --layout name the same file: future.json and sl"},
      {{"--layout", "future.json", "--log", "chain"}, "--layout and --log name the same file: future.json and chain"},
      {{"--png", "pd/frame-000120.png", "--png-dir", "pd"},
       "--png and --png-dir name the same file pd/frame-000120.png: the picture of frame 120"},
      {{"--png", "pd/frame-000060.png", "--png-dir", "pd", "--png-every", "60"},
       "--png and --png-dir name the same file pd/frame-000060.png: the picture of frame 60"},
      {{"--png", "old.png", "--png-dir", "pd"},
       "--png and --png-dir name the same file old.png: the picture of frame 60"},
      {{"--wav", "later.wav", "--png-dir", "pd", "--png-every", "90"},
       "--wav and --png-dir name the same file later.wav: the picture of frame 180"},
      {{"--log", "c/kovra_log.log", "--cache-dir", "c"}, "--log and --cache-dir name the same path c/kovra_log.log"},
      {{"--page-texts", "cl/kovra_log.log", "--cache-dir", "c"},
       "--page-texts and --cache-dir name the same file: cl/kovra_log.log and c/kovra_log.log, the engine's log file"},
      {{"--png", "b/ln/../x.png", "--state", "a/x.png"},
       "--png and --state name the same file: b/ln/../x.png and a/x.png"},
      {{"--script", "s.txt", "--page-texts", "s.txt"}, "--page-texts and --script name the same path s.txt"},
      {{"--script", "s.txt", "--log", "s2.txt"},
       "--log and --script name the same file: s2.txt and s.txt are links to one file"},
      {{"--script", "ps/frame-000060.png", "--png-dir", "ps"},
       "--script and --png-dir name the same file ps/frame-000060.png: the picture of frame 60"},
      {{"--library", "./plugin.so", "--state", "plugin.so"},
       "--state and --library name the same file: plugin.so and ./plugin.so"},
      {{"--state", "game/KEB_DATA.PAK"},
       "--state and GAME_DIR name the same file game/KEB_DATA.PAK: a file in GAME_DIR"},
      {{"--png-dir", "pg"}, "--png-dir and GAME_DIR name the same file pg/frame-000060.png: a file in GAME_DIR"},
      {{"--png-dir", "pe", "--png-every", "5"},
       "--png-dir writes one file twice: the pictures of frames 5 and 10, pe/frame-000005.png and pe/frame-000010.png"},
      {{"--png-dir", "ph", "--png-every", "20"},
       "--png-dir writes one file twice: the pictures of frames 20 and 40, ph/frame-000020.png and "
       "ph/frame-000040.png"},
      {{"--wav", "f.fifo", "--state", "f.fifo"}, "--wav and --state name the same path f.fifo"},
  };
  const std::vector<std::uint8_t> archive = read_file_bytes(game("mirelo") / "KEB_DATA.PAK");
  for (const Case& c : refused) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), KOVRA_HOST_PATH);
    args.insert(args.end(), {"game", "saves"});
    const Finished f = Child(top, args, top).wait();
    EXPECT_EQ(f.status, 2) << c.said;
    EXPECT_NE(f.err.find("kovra-host: " + c.said), std::string::npos) << f.err;
  }
  EXPECT_FALSE(fs::exists(top / "future.json"));
  EXPECT_FALSE(fs::exists(top / "later.wav"));
  EXPECT_EQ(text_of(top / "h1"), "");
  EXPECT_EQ(text_of(top / "old.png"), "an earlier run's picture");
  EXPECT_FALSE(fs::exists(top / "a/x.png"));
  EXPECT_EQ(text_of(top / "s.txt"), script);
  EXPECT_EQ(text_of(top / "ps/frame-000060.png"), script);
  EXPECT_TRUE(read_file_bytes(top / "plugin.so") == read_file_bytes(KOVRA_STAND_IN_PLUGIN_PATH));
  EXPECT_TRUE(read_file_bytes(top / "game/KEB_DATA.PAK") == archive);
  EXPECT_FALSE(fs::exists(top / "pe/frame-000005.png"));
  EXPECT_EQ(text_of(top / "ph/frame-000040.png"), "an earlier run's picture");

  // Each run in a directory of its own that holds the pictures' directories qd and dd (whose two
  // pictures are links to /dev/null), the cache directory c, two files h1 and h3 and b/ln/..
  const std::vector<std::vector<std::string>> accepted = {
      {"--png", "qd/frame-000090.png", "--png-dir", "qd", "--png-every", "60"},
      {"--png", "qd/frame-000240.png", "--png-dir", "qd", "--png-every", "60"},
      {"--png", "qd/frame-0000060.png", "--png-dir", "qd", "--png-every", "60"},
      {"--log", "c/kovra.log", "--cache-dir", "c"},
      {"--png-dir", "c", "--cache-dir", "c"},
      {"--state", "h1", "--layout", "h3"},
      {"--png", "b/x.png", "--state", "b/ln/../x.png"},
      {"--wav", "/dev/null", "--state", "/dev/null"},
      {"--png-dir", "dd", "--png-every", "60"},
  };
  std::vector<std::unique_ptr<Child>> runs;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const fs::path d = dir_.make_dir("ok" + std::to_string(i));
    fs::create_directories(d / "qd");
    fs::create_directories(d / "c");
    dir_.write_text("ok" + std::to_string(i) + "/h1", "");
    dir_.write_text("ok" + std::to_string(i) + "/h3", "");
    make_link_and_dot_dot(d);
    fs::create_directories(d / "dd");
    fs::create_symlink("/dev/null", d / "dd/frame-000060.png");
    fs::create_symlink("/dev/null", d / "dd/frame-000120.png");
    std::vector<std::string> args = {KOVRA_HOST_PATH, "-q", "--frames", "120"};
    args.insert(args.end(), accepted[i].begin(), accepted[i].end());
    args.insert(args.end(), {game("mirelo").string(), "saves"});
    runs.push_back(std::make_unique<Child>(d, args, d));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Finished f = runs[i]->wait();
    EXPECT_EQ(f.status, 0) << "accepted case " << i << ": " << f.err;
    EXPECT_EQ(f.err, "") << "accepted case " << i;
  }
  // The run of b/x.png and b/ln/../x.png (case 6) wrote two files: a/x.png is the state document.
  const fs::path two_files = top / "ok6";
  EXPECT_EQ(text_of(two_files / "b/x.png").substr(1, 3), "PNG");
  EXPECT_NE(text_of(two_files / "a/x.png").find("pellisket.engine_state.v1"), std::string::npos);
}

// GAME_DIR, SAVE_DIR and the cache directory through a link and "..": the game is found, and the
// bookmarks and the engine's log file go where the system takes b/ln/.. to be, a.
TEST_F(HostProgram, RootsThroughALinkAndDotDotAreWhereTheSystemFindsThem) {
  const fs::path top = dir_.path();
  make_link_and_dot_dot(top);
  fs::create_directory_symlink(game("mirelo"), top / "a/mirelo");
  const Finished f = Child(top,
                           {KOVRA_HOST_PATH, "-q", "--frames", "10", "--cache-dir", "b/ln/../cache", "b/ln/../mirelo",
                            "b/ln/../saves"},
                           top)
                         .wait();
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "");
  EXPECT_TRUE(fs::is_directory(top / "a/saves"));
  EXPECT_FALSE(fs::exists(top / "b/saves"));
  EXPECT_TRUE(fs::is_regular_file(top / "a/cache" / "kovra_log.log"));
  EXPECT_FALSE(fs::exists(top / "b/cache"));
}

// An output that cannot be written fails the run before it starts: no save directory is made and
// nothing is ticked (the run would otherwise take minutes). A device that takes no byte is found
// out as the log file opens, once the engine has started (and made the save directory), still
// before the first frame.
TEST_F(HostProgram, UnwritableOutputsFailBeforeTheRun) {
  // A file that cannot be made (also by root), and a device that takes no byte.
  const std::string nowhere = "/proc/kovra-host-test-output";
  const struct {
    const char* option;
    std::string path;
    bool started;
  } outputs[] = {
      {"--png", nowhere, false},        {"--state", nowhere, false}, {"--layout", nowhere, false},
      {"--wav", nowhere, false},        {"--page-texts", nowhere, false}, {"--log", nowhere, false},
      {"--log", "/dev/full", true},
  };
  for (const auto& [option, path, started] : outputs) {
    SCOPED_TRACE(option + (" " + path));
    const Finished f = host({"-q", "--frames", "100000000", option, path, game("mirelo").string(), saves().string()});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("cannot write " + path), std::string::npos) << f.err;
    EXPECT_EQ(fs::exists(saves()), started);
  }
  EXPECT_FALSE(fs::exists(nowhere));
}

// A run that ends before its first frame leaves every file that an earlier run wrote byte for byte
// as it was, the engine's log file in the cache directory too, whatever refused it: a bad argument,
// an output that cannot be written, a save or picture directory that cannot be made, a directory
// without a game, a game that does not start. What the engine logged until then goes to standard
// error instead of the log file.
TEST_F(HostProgram, RefusedRunsLeaveEveryFileAsItWas) {
  const fs::path top = dir_.path();
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {"o.wav", "an earlier recording"}, {"o.png", "an earlier picture"},    {"o.json", "an earlier state"},
      {"o.layout", "an earlier layout"}, {"pages.txt", "earlier page texts"}, {"run.log", "an earlier log"},
      {"pd/frame-000060.png", "an earlier frame"}, {"c/kovra_log.log", "the engine's earlier log"},
  };
  for (const auto& [name, text] : earlier) dir_.write_text(name, text);
  dir_.write_text("afile", "");
  dir_.write_text("broken/KEB_DATA.PAK", "no archive");
  dir_.make_dir("empty");
  const std::string g = game("mirelo").string();
  struct Case {
    std::vector<std::string> args;  ///< after the outputs, whose options they may repeat
    int status;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"--frames", "abc", g, "saves"}, 2, "--frames: not a whole number"},
      {{"--layout", "/proc/kovra-host-test-output", g, "saves"}, 1, "cannot write /proc/kovra-host-test-output"},
      {{g, "afile/saves"}, 1, "create failed: save_root"},
      {{"--png-dir", "afile/pd", g, "saves"}, 1, "cannot make afile/pd"},
      {{"empty", "saves"}, 1, "create failed: no KEB_DATA.PAK"},
      {{"broken", "saves"}, 1, "[kovra error] Can't open package KEB_DATA.PAK."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {KOVRA_HOST_PATH, "-q",         "--frames",    "100000000", "--wav",
                                     "o.wav",         "--png",      "o.png",       "--state",   "o.json",
                                     "--layout",      "o.layout",   "--page-texts", "pages.txt", "--log",
                                     "run.log",       "--png-dir",  "pd",          "--cache-dir", "c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Finished f = Child(top, args, top).wait();
    EXPECT_EQ(f.status, c.status) << f.err;
    EXPECT_NE(f.err.find(c.said), std::string::npos) << f.err;
    for (const auto& [name, text] : earlier) EXPECT_EQ(text_of(top / name), text) << name;
  }
}

// Before the game's first text, the layout written is the document with no blocks.
TEST_F(HostProgram, LayoutBeforeTheFirstTextHasNoBlocks) {
  const fs::path layout = dir_.path() / "layout.json";
  const Finished f = host({"-q", "--frames", "10", "--layout", layout.string(), game("mirelo").string(),
                           saves().string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const nlohmann::json doc = nlohmann::json::parse(text_of(layout), nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << text_of(layout);
  EXPECT_EQ(doc.value("schema", 0), 1);
  EXPECT_EQ(doc.value("canvas_width", 0), 640);
  EXPECT_EQ(doc.value("canvas_height", 0), 400);
  EXPECT_EQ(doc.value("blocks", nlohmann::json()), nlohmann::json::array());
}

// Standard error whose reader has gone (a pager that quit, `2>&1 | head -1`) costs no output: the
// run goes on without its lines and writes every output.
TEST_F(HostProgram, ClosedStandardErrorCostsNoOutput) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  const fs::path d = dir_.path();
  Child child(d,
              {KOVRA_HOST_PATH, "--frames", "120", "--png", (d / "o.png").string(), "--state", (d / "o.json").string(), game("mirelo").string(),
               saves().string()},
              {}, ends[1]);
  close(ends[1]);
  const Finished f = child.wait();
  EXPECT_EQ(f.signal, 0);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(text_of(d / "o.png").substr(1, 3), "PNG");
  EXPECT_NE(text_of(d / "o.json").find("pellisket.engine_state.v1"), std::string::npos);
}

// -q hides progress but not a refused command.
TEST_F(HostProgram, QuietStillSaysRefusedCommands) {
  // There is no earlier choice to go back to: refused, with a notice event for the log.
  dir_.write_text("back.script", "0 command previous_choice\n");
  const fs::path log = dir_.path() / "run.log";
  const Finished f = host({"-q", "--frames", "30", "--script", (dir_.path() / "back.script").string(), "--log",
                           log.string(), game("mirelo").string(), saves().string()});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "kovra-host: frame 0: command 12 refused\n");
  EXPECT_NE(text_of(log).find("[event notice]"), std::string::npos);
}

// The engine runs on without a cache directory it cannot make; the host says so, once.
TEST_F(HostProgram, CacheDirectoryThatCannotBeMadeIsSaidOnce) {
  const std::string nowhere = "/proc/kovra-host-test-cache";
  const Finished f = host({"-q", "--frames", "30", "--cache-dir", nowhere, game("mirelo").string(), saves().string()});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err.rfind("kovra-host: cannot make " + nowhere + ": ", 0), 0u) << f.err;
  EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(HostProgram, ProbePrintsTheDocumentAndTellsCompleteness) {
  const Finished complete = host({"--probe", game("mirelo").string()});
  EXPECT_EQ(complete.status, 0) << complete.err;
  EXPECT_NE(complete.out.find(R"("valid":true)"), std::string::npos) << complete.out;
  EXPECT_NE(complete.out.find(R"("name":"KEB_DATA.PAK")"), std::string::npos) << complete.out;
  const Finished empty = host({"--probe", dir_.path().string()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.out.find(R"("valid":false)"), std::string::npos) << empty.out;
}

// The WAV's interleaved samples after checking its canonical header: 16-bit stereo PCM at rate.
std::vector<std::int16_t> wav_samples(const fs::path& path, std::uint32_t rate) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  if (bytes.size() < 44) {
    ADD_FAILURE() << path << " holds no WAV header";
    return {};
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const struct {
    std::size_t at;
    std::size_t width;
    std::uint32_t value;
    const char* field;
  } fields[] = {
      {4, 4, size - 8, "RIFF size"},   {16, 4, 16, "fmt size"},       {20, 2, 1, "format (PCM)"},
      {22, 2, 2, "channels"},          {24, 4, rate, "sample rate"},  {28, 4, rate * 4, "byte rate"},
      {32, 2, 4, "block align"},       {34, 2, 16, "bits a sample"},  {40, 4, size - 44, "data size"},
  };
  for (const auto& f : fields) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < f.width; ++i) value |= static_cast<std::uint32_t>(bytes[f.at + i]) << (8 * i);
    EXPECT_EQ(value, f.value) << f.field;
  }
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

TEST_F(HostProgram, ScriptedRunWritesWhatTheGameShowsPlaysAndSays) {
  const fs::path out = dir_.path();
  constexpr std::uint32_t RATE = 22050;
  // An output that an earlier run left is written over.
  dir_.write_text("last.png", "an earlier run's picture");
  const Finished f = host({"-q", "--unpaced", "--frames", std::to_string(DEMO_MIRELO_FRAMES), "--script",
                           KOVRA_SOURCE_DIR "/tools/demo-game/mirelo.script", "--png", (out / "last.png").string(),
                           "--png-dir", (out / "frames").string(), "--png-every", "500", "--wav",
                           (out / "run.wav").string(), "--rate", std::to_string(RATE), "--state",
                           (out / "state.json").string(), "--page-texts", (out / "pages.txt").string(), "--layout",
                           (out / "layout.json").string(), "--log", (out / "run.log").string(), game("mirelo").string(),
                           saves().string()});
  ASSERT_EQ(f.status, 0) << f.err;
  // Quiet, and the log went to its file; only the unpaced run's warning is said.
  EXPECT_EQ(f.err, "kovra-host: --unpaced: the WAV may hold silence where the music was not decoded in time\n");
  // The demo holds every file its path asks for, its font table included: the log holds only the
  // host's own first line.
  const std::string log = text_of(out / "run.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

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

// Waits until ready() holds; false when a minute passed first.
template <typename Ready>
bool wait_until(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The line the host says for each signal it takes before the fourth.
constexpr std::string_view SIGNAL_TAKEN = "stopping; every output is written first";

// Waits until the program has said part count times on standard error.
bool wait_until_said(const Child& child, std::string_view part, std::size_t count = 1) {
  return wait_until([&] { return count_of(text_of(child.err_path()), part) >= count; });
}

// Waits until the run has printed a progress line, so that it is well under way.
bool wait_for_progress(const Child& child) { return wait_until_said(child, "engine steps/s"); }

// Waits until process pid holds file open; false when a minute passed first.
bool wait_until_open(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  return wait_until([&] {
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator(fds, ec)) {
      if (fs::read_symlink(fd.path(), ec) == file) return true;
    }
    return false;
  });
}

// Sends the signals, each once the host has said that it took the one before, or back to back as a
// double Ctrl-C sends them (the kernel may then merge one signal sent twice into one). Those before
// taken: the signals the host has already taken.
void send_signals(const Child& child, std::span<const int> signals, bool spaced, std::size_t before = 0) {
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (spaced && i > 0) {
      ASSERT_TRUE(wait_until_said(child, SIGNAL_TAKEN, before + i)) << i;
    }
    kill(child.pid(), signals[i]);
  }
}

// The outputs of a run that a signal ended: every one complete, the WAV's header true to its data
// (and sound in it when the run was under way).
void expect_complete_outputs(const fs::path& dir, bool under_way) {
  const bool sound = !wav_samples(dir / "cut.wav", 8000).empty();
  EXPECT_TRUE(sound || !under_way);
  for (const char* name : {"last.png", "state.json"}) ASSERT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(text_of(dir / "last.png").substr(1, 3), "PNG");
  EXPECT_NE(text_of(dir / "state.json").find("pellisket.engine_state.v1"), std::string::npos);
}

std::vector<std::string> signalled_run(const fs::path& dir, const fs::path& game, const fs::path& state) {
  return {KOVRA_HOST_PATH, "--frames", "100000000", "--rate", "8000", "--wav", (dir / "cut.wav").string(),
          "--png", (dir / "last.png").string(), "--state", state.string(), game.string(), (dir / "saves").string()};
}

// Each of the signals a terminal or a supervisor sends ends the run as Ctrl-C does, also two or
// three in a row (a double Ctrl-C), as soon as the outputs are open or in the course of the run:
// every output complete, and the exit status that of the first signal.
TEST_F(HostProgram, SignalsStopCleanlyAndWriteEveryOutput) {
  enum class Moment { OUTPUTS_OPEN, RUNNING };
  struct Case {
    Moment moment;
    std::vector<int> signals;
    bool spaced;
  };
  // Distinct signals are never merged; sent in rising order, they are also taken in that order.
  // The runs caught as their outputs open come first, each started when its turn comes.
  const std::vector<Case> cases = {
      {Moment::OUTPUTS_OPEN, {SIGINT, SIGINT}, true},
      {Moment::OUTPUTS_OPEN, {SIGINT, SIGTERM}, false},
      {Moment::RUNNING, {SIGINT}, false},
      {Moment::RUNNING, {SIGTERM}, false},
      {Moment::RUNNING, {SIGHUP}, false},
      {Moment::RUNNING, {SIGINT, SIGINT}, false},
      {Moment::RUNNING, {SIGINT, SIGINT, SIGINT}, false},
      {Moment::RUNNING, {SIGHUP, SIGINT, SIGTERM}, false},
      {Moment::RUNNING, {SIGINT, SIGINT}, true},
      {Moment::RUNNING, {SIGTERM, SIGTERM, SIGTERM}, true},
  };
  auto start = [&](std::size_t i) {
    const fs::path d = dir_.make_dir("run" + std::to_string(i));
    return std::make_unique<Child>(d, signalled_run(d, game("dravoli"), d / "state.json"));
  };
  std::vector<std::unique_ptr<Child>> children(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].moment == Moment::RUNNING) children[i] = start(i);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (!children[i]) children[i] = start(i);
    const Child& child = *children[i];
    ASSERT_GT(child.pid(), 0);
    const fs::path wav = dir_.path() / ("run" + std::to_string(i)) / "cut.wav";
    const bool ready =
        c.moment == Moment::RUNNING ? wait_for_progress(child) : wait_until([&] { return fs::exists(wav); });
    ASSERT_TRUE(ready) << i;
    send_signals(child, c.signals, c.spaced);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    const Finished f = children[i]->wait();
    EXPECT_EQ(f.status, 128 + c.signals.front()) << f.err;
    EXPECT_NE(f.err.find("interrupted ("), std::string::npos) << f.err;
    const std::size_t taken = count_of(f.err, SIGNAL_TAKEN);
    EXPECT_TRUE(c.spaced ? taken == c.signals.size() : taken >= 1) << f.err;
    expect_complete_outputs(dir_.path() / ("run" + std::to_string(i)), c.moment == Moment::RUNNING);
  }
}

// A pipe that is full already: a host that writes its state document into it stays in its final
// writing until the test drains the pipe.
class FullPipe {
 public:
  explicit FullPipe(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int filler = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string junk(4096, 'x');
    for (ssize_t n; (n = write(filler, junk.data(), junk.size())) > 0;) filled_ += static_cast<std::size_t>(n);
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader_, 0);
    close(filler);
  }
  ~FullPipe() { close(reader_); }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  std::size_t filled() const { return filled_; }

  /// What the pipe holds and is written into it, up to the writer's end.
  std::string drain() {
    fcntl(reader_, F_SETFL, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  std::size_t filled_ = 0;
  int reader_ = -1;
};

// A dravoli run ended by a Ctrl-C, which then stays in its final writing: its state document goes
// into a pipe that is full.
struct StuckInFinalWriting {
  StuckInFinalWriting(const fs::path& dir, const fs::path& game)
      : pipe(dir / "state.fifo"), child(dir, signalled_run(dir, game, dir / "state.fifo")) {
    if (child.pid() <= 0 || !wait_for_progress(child)) return;
    kill(child.pid(), SIGINT);
    writing = wait_until_open(child.pid(), dir / "state.fifo");
  }

  FullPipe pipe;
  Child child;
  bool writing = false;  ///< whether the host opened the pipe
};

// A second and a third Ctrl-C while the outputs are written at the end do not cut them short.
TEST_F(HostProgram, SecondAndThirdInterruptsWaitForTheOutputs) {
  StuckInFinalWriting run(dir_.path(), game("dravoli"));
  FullPipe& pipe = run.pipe;
  Child& child = run.child;
  const bool writing = run.writing;
  send_signals(child, std::array{SIGINT, SIGINT}, true, 1);
  const bool taken = wait_until_said(child, SIGNAL_TAKEN, 3);
  const std::string state = pipe.drain();
  const Finished f = child.wait();
  ASSERT_TRUE(writing) << f.err;
  EXPECT_TRUE(taken) << f.err;

  EXPECT_EQ(f.status, 130) << f.err;
  EXPECT_NE(f.err.find("interrupted ("), std::string::npos) << f.err;
  ASSERT_GT(state.size(), pipe.filled());
  EXPECT_TRUE(state.substr(pipe.filled()).starts_with(R"({"abiVersion":)")) << state.substr(pipe.filled(), 40);
  EXPECT_TRUE(state.ends_with("}")) << state.substr(state.size() - 40);
  EXPECT_FALSE(wav_samples(dir_.path() / "cut.wav", 8000).empty());
  EXPECT_EQ(text_of(dir_.path() / "last.png").substr(1, 3), "PNG");
}

// The fourth signal ends a host that hangs (here in writing its state into a full pipe) at once,
// and the WAV it leaves plays every sound pulled.
TEST_F(HostProgram, FourthInterruptEndsAHungRunAtOnce) {
  StuckInFinalWriting run(dir_.path(), game("dravoli"));
  FullPipe& pipe = run.pipe;
  Child& child = run.child;
  ASSERT_TRUE(run.writing);
  send_signals(child, std::array{SIGINT, SIGINT, SIGINT}, true, 1);
  // A host that ignored them would wait for the pipe for ever.
  const bool ended = wait_until([&] { return child.ended(); });
  if (!ended) pipe.drain();
  const Finished f = child.wait();
  EXPECT_TRUE(ended) << f.err;

  EXPECT_EQ(f.signal, SIGINT) << f.err;
  EXPECT_NE(f.err.find("kovra-host: ending at once\n"), std::string::npos) << f.err;
  EXPECT_EQ(f.err.find("interrupted ("), std::string::npos) << f.err;
  EXPECT_FALSE(wav_samples(dir_.path() / "cut.wav", 8000).empty());
  EXPECT_EQ(text_of(dir_.path() / "last.png").substr(1, 3), "PNG");
}

// A library that starts a thread as it loads gets the interrupts blocked there too, so that a Ctrl-C
// ends the run as in every other run, with the outputs written. The stand-in plugin's thread tells
// in its state document whether it was started with them blocked.
TEST_F(HostProgram, InterruptReachesNoThreadOfTheLibrary) {
  const fs::path d = dir_.path();
  Child child(d, {KOVRA_HOST_PATH, "--library", KOVRA_STAND_IN_PLUGIN_PATH, "--frames", "100000000", "--state",
                  (d / "state.json").string(), d.string(), saves().string()});
  ASSERT_TRUE(wait_for_progress(child));
  kill(child.pid(), SIGINT);
  const Finished f = child.wait();
  EXPECT_EQ(f.signal, 0) << f.err;
  EXPECT_EQ(f.status, 130) << f.err;
  EXPECT_NE(text_of(d / "state.json").find(R"("interrupts_blocked_at_load":true)"), std::string::npos);
}

// An output that is a pipe is opened only to be written: a reader that is there first gets the
// whole document, not an end of file as the outputs are checked before the run.
TEST_F(HostProgram, PipeOutputIsOpenedOnlyToBeWritten) {
  const fs::path fifo = dir_.path() / "state.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto open_reader = [&] { return open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); };
  int reader = open_reader();
  ASSERT_GE(reader, 0);
  Child child(dir_.path(), {KOVRA_HOST_PATH, "-q", "--frames", "30", "--state", fifo.string(),
                            game("mirelo").string(), saves().string()});
  // What each reader got up to its end of file. A host that handed the first one an end of file
  // early still waits to write the document at the end: a second reader takes it.
  std::vector<std::string> reads(1);
  for (;;) {
    pollfd ready{reader, POLLIN, 0};
    if (poll(&ready, 1, 100) == 0) {
      if (child.ended()) break;
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) reads.back().append(buffer, static_cast<std::size_t>(n));
    if (n != 0) continue;
    if (!reads.back().empty() || reads.size() > 1) break;
    close(reader);
    reader = open_reader();
    reads.emplace_back();
  }
  close(reader);
  const Finished f = child.wait();
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(reads.size(), 1u) << "the reader was handed an end of file before the document";
  EXPECT_TRUE(reads.back().starts_with(R"({"abiVersion":)")) << reads.back().substr(0, 40);
  EXPECT_TRUE(reads.back().ends_with("}"));
}

// The indented lines of README.md from the first one that starts with `first` to the end of its
// block (a line that is neither indented nor empty, or the end).
std::vector<std::string> readme_block(const std::string& first) {
  std::ifstream in(KOVRA_SOURCE_DIR "/README.md");
  std::vector<std::string> block;
  for (std::string line; std::getline(in, line);) {
    const bool indented = line.starts_with("    ");
    if (block.empty()) {
      if (indented && line.substr(4).starts_with(first)) block.push_back(line.substr(4));
      continue;
    }
    if (!indented && !line.empty()) break;
    if (indented) block.push_back(line.substr(4));
  }
  return block;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The README's examples as they are written, in a directory laid out as `make demo` leaves the top
// of the repository. The outputs go under build/, which git ignores: nothing new at the top.
TEST_F(HostProgram, ReadmeExamplesRunAsWritten) {
  const fs::path top = dir_.make_dir("top");
  fs::create_directories(top / "build/release/tools");
  fs::create_symlink(KOVRA_HOST_PATH, top / "build/release/tools/kovra-host");
  fs::create_symlink(demo_->path(), top / "build/demo");
  fs::create_symlink(KOVRA_SOURCE_DIR "/tools", top / "tools");

  const std::vector<std::string> command = readme_block("build/release/tools/kovra-host ");
  ASSERT_FALSE(command.empty());
  const Finished ran = Child(dir_.path(), {"/bin/sh", "-c", joined(command)}, top).wait();
  EXPECT_EQ(ran.status, 0) << joined(command) << ran.err;
  for (const char* output : {"last.png", "sound.wav", "state.json", "pages.txt", "run.log"}) {
    EXPECT_TRUE(fs::is_regular_file(top / "build/demo" / output)) << output;
  }
  std::vector<std::string> at_top;
  for (const fs::directory_entry& e : fs::directory_iterator(top)) at_top.push_back(e.path().filename().string());
  std::sort(at_top.begin(), at_top.end());
  EXPECT_EQ(at_top, (std::vector<std::string>{"build", "tools"}));
  EXPECT_EQ(wav_samples(top / "build/demo/sound.wav", 48000).size(), 2u * 600 * 48000 / 60);

  const std::vector<std::string> script = readme_block("# FRAME ACTION");
  ASSERT_GT(script.size(), 3u);
  const fs::path file = dir_.write_text("readme.script", joined(script));
  const Finished played = host({"-q", "--frames", std::to_string(DEMO_MIRELO_FRAMES), "--script", file.string(),
                                "--page-texts", (dir_.path() / "pages.txt").string(), game("mirelo").string(),
                                saves().string()});
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.err, "");
  EXPECT_NE(text_of(dir_.path() / "pages.txt").find("はじめまして。"), std::string::npos);
}

// The README's library commands against this build: they configure and build a preset that leaves
// the tests and the benchmarks out, the one that `make library-alone` (in `make test`) builds with
// the test packages hidden; the file that the kovra target makes lies where the README says (each
// preset builds into build/<preset>/), and every library that file needs at run time, as ldd lists
// it, is named there, the loader too (the sanitizer runtimes of this build aside).
TEST(Readme, SaysWhereTheLibraryLandsAndWhatItNeeds) {
  const std::vector<std::string> build = readme_block("cmake --preset ");
  ASSERT_EQ(build.size(), 1u);
  std::string preset;
  std::istringstream(build[0].substr(std::string("cmake --preset ").size())) >> preset;
  EXPECT_EQ(build[0], "cmake --preset " + preset + " && cmake --build --preset " + preset);
  const nlohmann::json presets = nlohmann::json::parse(text_of(KOVRA_SOURCE_DIR "/CMakePresets.json"));
  const auto preset_in = [&](const char* list) {
    for (const nlohmann::json& p : presets.at(list)) {
      if (p.at("name") == preset) return p;
    }
    return nlohmann::json::object();
  };
  const nlohmann::json variables = preset_in("configurePresets").value("cacheVariables", nlohmann::json::object());
  EXPECT_EQ(variables.value("BUILD_TESTING", ""), "OFF") << preset;
  EXPECT_EQ(variables.value("KOVRA_BENCH", ""), "OFF") << preset;
  EXPECT_EQ(preset_in("buildPresets").value("configurePreset", ""), preset);
  EXPECT_NE(text_of(KOVRA_SOURCE_DIR "/Makefile").find("\tcmake --preset " + preset + " -B $(LIBRARY_ALONE_DIR)"),
            std::string::npos);
  const std::vector<std::string> ldd = readme_block("ldd ");
  ASSERT_EQ(ldd.size(), 1u);
  EXPECT_EQ(ldd[0], "ldd build/" + preset + "/" + fs::relative(KOVRA_LIBRARY_PATH, KOVRA_BINARY_DIR).string());

  TempGameDir dir;
  const Finished listed = run_program(dir.path(), {"/usr/bin/ldd", KOVRA_LIBRARY_PATH});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string readme = text_of(KOVRA_SOURCE_DIR "/README.md");
  std::istringstream lines(listed.out);
  int named = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string soname;
    std::istringstream(line) >> soname;
    // The loader is listed by its path alone; the kernel's own object is no file.
    if (line.find(" => ") == std::string::npos && !soname.starts_with("/")) continue;
    if (soname.starts_with("libasan.") || soname.starts_with("libubsan.") || soname.starts_with("libtsan.")) continue;
    EXPECT_NE(readme.find(soname), std::string::npos) << soname;
    ++named;
  }
  EXPECT_GT(named, 0) << listed.out;
}

// A paced recording waits for the first sound of a track that a tick started. The stand-in plugin's
// first two pulls after the start find no music; every later one does, and its music counts its
// frames: the WAV holds that count from its first sample on, with no silence and no gap.
TEST_F(HostProgram, PacedRunWaitsForTheFirstSoundOfATrack) {
  constexpr std::uint32_t RATE = 8000;
  constexpr std::size_t FRAMES = 12;
  const fs::path wav = dir_.path() / "run.wav";
  const Finished f = host({"-q", "--library", KOVRA_STAND_IN_PLUGIN_PATH, "--frames", std::to_string(FRAMES),
                           "--rate", std::to_string(RATE), "--wav", wav.string(), dir_.path().string(),
                           saves().string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const std::vector<std::int16_t> pcm = wav_samples(wav, RATE);
  ASSERT_EQ(pcm.size(), 2 * FRAMES * RATE / 60);
  for (std::size_t frame = 0; frame < pcm.size() / 2; ++frame) {
    const auto counted = static_cast<std::int16_t>(1 + frame);
    ASSERT_TRUE(pcm[2 * frame] == counted && pcm[2 * frame + 1] == counted)
        << "audio frame " << frame << ": " << pcm[2 * frame] << ", " << pcm[2 * frame + 1];
  }
}

// Sound recorded in real time: every run of the same game and script writes the same WAV, and the
// music has no gap. Two runs at once, the demo's mirelo through its maker's tune into the opening's.
// Run on its own (see tests/CMakeLists.txt): a paced run must get the processor when it asks.
TEST_F(HostProgram, PacedRunsWriteTheSameSoundWithoutGaps) {
  constexpr std::uint32_t RATE = 22050;
  constexpr int FRAMES = 900;
  std::vector<std::pair<fs::path, std::unique_ptr<Child>>> runs;
  for (const char* name : {"a", "b"}) {
    const fs::path d = dir_.make_dir(name);
    runs.emplace_back(d, std::make_unique<Child>(
                             d, std::vector<std::string>{KOVRA_HOST_PATH, "-q", "--frames", std::to_string(FRAMES),
                                                         "--rate", std::to_string(RATE), "--wav",
                                                         (d / "run.wav").string(), game("mirelo").string(),
                                                         (d / "saves").string()}));
  }
  for (auto& [d, child] : runs) {
    const Finished f = child->wait();
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");
  }
  const std::vector<std::int16_t> a = wav_samples(runs[0].first / "run.wav", RATE);
  ASSERT_EQ(a.size(), 2u * FRAMES * RATE / 60);
  EXPECT_TRUE(a == wav_samples(runs[1].first / "run.wav", RATE));

  // The tunes are tones without a pause: from the first sample that sounds to the last, no hundredth
  // of a second is silent (a pull that found the ring empty would leave a whole frame's worth).
  // Both tunes play: the maker's for six seconds, then the opening's to the end of the run.
  const auto sounds = [](std::int16_t x) { return x != 0; };
  const auto first = std::find_if(a.begin(), a.end(), sounds);
  const auto last = std::find_if(a.rbegin(), a.rend(), sounds).base();
  EXPECT_LT(first - a.begin(), static_cast<std::ptrdiff_t>(2 * RATE / 100));
  EXPECT_LT(a.end() - last, static_cast<std::ptrdiff_t>(2 * RATE / 100));
  std::ptrdiff_t longest = 0;
  for (auto at = first; at < last;) {
    const auto quiet_end = std::find_if(at, last, sounds);
    longest = std::max(longest, (quiet_end - at) / 2);
    at = std::find_if_not(quiet_end, last, sounds);
  }
  EXPECT_LT(longest, static_cast<std::ptrdiff_t>(RATE / 100));
}

}  // namespace
}  // namespace kovra::test
