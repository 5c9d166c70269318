#pragma once
// The C entry points as a host reaches them: the descriptor's slots, and a check that whatever they
// copied out is one whole JSON document.

#include <nlohmann/json.hpp>

#include <cstring>

#include "fuzz_support.h"
#include "kovra/kovra_plugin.h"
#include "plugin/plugin_instance.h"

namespace kovra::fuzz {

inline const PluginDescriptor& descriptor() { return plugin_descriptor(); }

/// Capacities that test the size check: none, far too small, a few bytes, and plenty.
inline std::uint64_t capacity_choice(std::uint8_t c) {
  static constexpr std::uint64_t CHOICES[] = {0, 1, 40, 4096};
  return CHOICES[c % 4];
}

/// After a call that wrote (status other than -2 and not a bare 0): the buffer holds a NUL within
/// the capacity and valid JSON before it. A call that answered -2 wrote nothing.
inline void check_copied(std::int32_t status, const char* buffer, std::uint64_t capacity, bool wrote) {
  if (status == -2 || !wrote) {
    check(buffer[0] == '\x7f', "nothing written without a document or room");
    return;
  }
  check(std::memchr(buffer, 0, capacity) != nullptr, "copied text ends with a NUL inside the buffer");
  check(nlohmann::json::accept(buffer), "copied text is one JSON document");
}

}  // namespace kovra::fuzz
