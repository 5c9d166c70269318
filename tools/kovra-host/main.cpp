// A stand-in host: loads libkovra.so, creates an instance over a game directory, ticks it for a
// number of frames and writes the last frame as a PNG picture.
//
//   kovra-host GAME_DIR SAVE_DIR OUT.png [FRAMES] [LIBRARY]

#include <dlfcn.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovra/kovra_plugin.h"

namespace {

void print_log(void*, int32_t level, const char* tag, const char* text) {
  std::fprintf(stderr, "[%s %d] %s\n", tag, level, text);
}

void print_event(void*, const char* name, const char* json) { std::fprintf(stderr, "event %s %s\n", name, json); }

bool write_png(const char* path, const FrameView& frame) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < frame.height; ++y) {
      png_write_row(png, frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.stride));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s GAME_DIR SAVE_DIR OUT.png [FRAMES] [LIBRARY]\n", argv[0]);
    return 2;
  }
  const int frames = argc > 4 ? std::atoi(argv[4]) : 60;
  const char* library = argc > 5 ? argv[5] : KOVRA_DEFAULT_LIBRARY;
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    return 1;
  }
  using EntryFn = const PluginDescriptor* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "qv_android_engine_plugin_v1"));
  if (entry == nullptr) {
    std::fprintf(stderr, "no qv_android_engine_plugin_v1 in %s\n", library);
    return 1;
  }
  const PluginDescriptor* plugin = entry();

  QVKovraConfig config{};
  config.game_root = argv[1];
  config.save_root = argv[2];
  HostCallbacks callbacks{};
  callbacks.log = print_log;
  callbacks.event = print_event;
  QVKovraInstance* instance = plugin->create_instance(&config, &callbacks);
  if (instance == nullptr) {
    std::fprintf(stderr, "create failed: %s\n", plugin->last_error(nullptr));
    return 1;
  }
  int rc = 0;
  if (plugin->start_instance(instance) != 0) {
    std::fprintf(stderr, "start failed: %s\n", plugin->last_error(instance));
    rc = 1;
  }
  for (int i = 0; rc == 0 && i < frames; ++i) {
    const int32_t t = plugin->tick(instance, 1.0 / 60.0);
    if (t < 0) {
      std::fprintf(stderr, "tick failed: %s\n", plugin->last_error(instance));
      rc = 1;
    }
    if (t <= 0) break;
  }
  FrameView frame{};
  if (plugin->get_frame(instance, &frame) == 1) {
    if (!write_png(argv[3], frame)) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      rc = 1;
    }
  } else {
    std::fprintf(stderr, "no frame to write\n");
    rc = rc == 0 ? 1 : rc;
  }
  plugin->stop_instance(instance);
  plugin->destroy_instance(instance);
  dlclose(handle);
  return rc;
}
