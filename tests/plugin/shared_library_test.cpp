// Loads the built libkovra.so as a host does and drives it through the public header only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kovra/kovra_plugin.h"
#include "plugin/plugin_fixture.h"

namespace kovra::test {
namespace {

class SharedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(KOVRA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle != nullptr) dlclose(handle);
  }
  void* handle = nullptr;
};

TEST_F(SharedLibrary, ExportsOnlyTheTwoEntryPoints) {
  EXPECT_NE(dlsym(handle, "qv_android_engine_plugin_v1"), nullptr);
  EXPECT_NE(dlsym(handle, "qv_android_copy_text_layout_v1"), nullptr);
  for (const char* internal : {"_ZN5kovra17plugin_descriptorEv", "_ZN5kovra10run_engineERKNS_11GameProfileERKNS_9GameHooksERKNS_13EngineStartupERNS_12HostServicesESt10shared_ptrINS_12StepProgressEERKSt8functionIFvNS_13StateSnapshotEbEE", "_ZN5kovra11log_messageEhSt17basic_string_viewIcSt11char_traitsIcEE"}) {
    EXPECT_EQ(dlsym(handle, internal), nullptr) << internal;
  }
}

// A host loads the library at start-up: what it drags into the host's process stays small. The
// sanitizers' own runtimes are the build's, not the library's, and are not counted.
TEST(SharedLibraryDependencies, AtMostTwentyObjectsLoad) {
  std::FILE* ldd = popen("ldd '" KOVRA_LIBRARY_PATH "'", "r");
  ASSERT_NE(ldd, nullptr);
  std::vector<std::string> objects;
  char line[512];
  while (std::fgets(line, sizeof line, ldd) != nullptr) {
    const std::string text = line;
    if (text.find("libasan") == std::string::npos && text.find("libubsan") == std::string::npos &&
        text.find("libtsan") == std::string::npos) {
      objects.push_back(text);
    }
  }
  ASSERT_EQ(pclose(ldd), 0);
  EXPECT_LE(objects.size(), 20u) << ::testing::PrintToString(objects);
}

TEST_F(SharedLibrary, RunsAnInstanceOverAGameDirectory) {
  using Entry = const PluginDescriptor* (*)();
  using Layout = int32_t (*)(QVKovraInstance*, uint64_t*, char*, uint64_t);
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, "qv_android_engine_plugin_v1"));
  const auto layout = reinterpret_cast<Layout>(dlsym(handle, "qv_android_copy_text_layout_v1"));
  ASSERT_NE(entry, nullptr);
  const PluginDescriptor* plugin = entry();
  ASSERT_EQ(plugin, entry());
  EXPECT_EQ(plugin->version, 2u);
  EXPECT_STREQ(plugin->engine_id, "kovra");
  EXPECT_EQ(layout(nullptr, nullptr, nullptr, 0), -1);

  TempGameDir game;
  TempGameDir saves;
  write_startable_game(game, GameKind::MIRELO);
  char probe[4096];
  EXPECT_EQ(plugin->probe_game_dir(game.path().c_str(), nullptr, probe, sizeof probe), 1);

  const std::string game_root = game.path().string();
  const std::string save_root = saves.path().string();
  QVKovraConfig config{};
  config.game_root = game_root.c_str();
  config.save_root = save_root.c_str();
  config.game_id = "mirelo";
  QVKovraInstance* instance = plugin->create_instance(&config, nullptr);
  ASSERT_NE(instance, nullptr) << plugin->last_error(nullptr);
  // The built-in first game may end at once; then the start fails with the documented text and
  // the ticks fail too. Either way the calls answer and nothing crashes.
  const int32_t started = plugin->start_instance(instance);
  if (started == 0) {
    for (int i = 0; i < 10; ++i) {
      const int32_t t = plugin->tick(instance, 1.0 / 60.0);
      EXPECT_TRUE(t == 1 || t == 0 || t == -1) << t;
      if (t != 1) break;
    }
  } else {
    EXPECT_EQ(started, -1);
    EXPECT_STRNE(plugin->last_error(instance), "");
    EXPECT_EQ(plugin->tick(instance, 1.0 / 60.0), -1);
  }
  FrameView view{};
  EXPECT_EQ(plugin->get_frame(instance, &view), 1);
  EXPECT_EQ(view.width, 640);
  EXPECT_EQ(view.height, 400);
  std::vector<char> state(1 << 20);
  EXPECT_EQ(plugin->copy_state_json(instance, state.data(), state.size()), 1);
  EXPECT_EQ(std::string(state.data()).rfind(R"({"abiVersion":1,)", 0), 0u);
  uint64_t sequence = 99;
  EXPECT_GE(layout(instance, &sequence, nullptr, 0), 0);
  plugin->stop_instance(instance);
  plugin->destroy_instance(instance);
}

}  // namespace
}  // namespace kovra::test
