// The library's only two exported symbols.
#include "kovra/kovra_plugin.h"
#include "plugin/plugin_instance.h"

#define KOVRA_EXPORT __attribute__((visibility("default")))

extern "C" KOVRA_EXPORT const PluginDescriptor* qv_android_engine_plugin_v1(void) {
  return &kovra::plugin_descriptor();
}

extern "C" KOVRA_EXPORT int32_t qv_android_copy_text_layout_v1(QVKovraInstance* instance, uint64_t* sequence,
                                                               char* buffer, uint64_t capacity) {
  // No exception may cross the C boundary, so whatever is thrown inside reaches the host as -1.
  try {
    return kovra::copy_text_layout_export(instance, sequence, buffer, capacity);
  } catch (...) {
    return -1;
  }
}
