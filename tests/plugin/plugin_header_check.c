/* The public header as a host compiles it: built as C99 and as C++11, pedantic, warnings as
 * errors (tests/CMakeLists.txt). It uses the header's names the way a host's loader would. */
#include "kovra/kovra_plugin.h"

#include <dlfcn.h>
#include <string.h>

/* The look-up in the form the header gives for ISO C, without a cast. */
QVKovraPluginEntryFn kovra_header_check_entry(void *library);

QVKovraPluginEntryFn kovra_header_check_entry(void *library) {
  QVKovraPluginEntryFn entry;
  *(void **)(&entry) = dlsym(library, KOVRA_PLUGIN_ENTRY_SYMBOL);
  return entry;
}

int kovra_header_check_drive(QVKovraPluginEntryFn entry, QVKovraCopyTextLayoutFn copy_layout,
                             const char *game_root, const char *save_root);

int kovra_header_check_drive(QVKovraPluginEntryFn entry, QVKovraCopyTextLayoutFn copy_layout,
                             const char *game_root, const char *save_root) {
  const PluginDescriptor *plugin = entry();
  QVKovraConfig config;
  HostCallbacks callbacks;
  QVKovraInstance *instance;
  InputEvent key = {KOVRA_INPUT_KEY, 40, KOVRA_ACTION_PRESSED, 0.0f, 0.0f, 0.0f};
  FrameView frame;
  StatusInfo status;
  uint64_t sequence = 0;
  int ended;
  if (plugin->version != KOVRA_DESCRIPTOR_VERSION) return KOVRA_FAILED;
  memset(&config, 0, sizeof config);
  memset(&callbacks, 0, sizeof callbacks);
  config.game_root = game_root;
  config.save_root = save_root;
  instance = plugin->create_instance(&config, &callbacks);
  if (instance == NULL || plugin->start_instance(instance) != KOVRA_OK) return KOVRA_FAILED;
  plugin->input_event(instance, &key);
  (void)plugin->send_command(instance, KOVRA_COMMAND_ADVANCE, 0);
  plugin->lifecycle_event(instance, KOVRA_LIFECYCLE_PAUSE);
  ended = plugin->tick(instance, 1.0 / 60.0) == KOVRA_TICK_ENDED;
  if (plugin->get_frame(instance, &frame) == KOVRA_COPIED && frame.format != KOVRA_FRAME_RGBA8) return KOVRA_FAILED;
  plugin->get_video_info(instance, &status);
  if ((status.flags & KOVRA_STATUS_STARTED) == 0) return KOVRA_FAILED;
  (void)copy_layout(instance, &sequence, NULL, 0);
  plugin->stop_instance(instance);
  plugin->destroy_instance(instance);
  return ended;
}
