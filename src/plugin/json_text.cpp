/*
 * Turns a JSON document into compact text, and hands finished text to a caller's C buffer, whole
 * with its NUL or not at all.
 */
#include "plugin/json_text.h"

#include <cstring>

namespace kovra {

std::string dump_json(const Json& document) {
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::int32_t copy_text_out(std::string_view text, char* buffer, std::uint64_t capacity) {
  if (buffer == nullptr || capacity == 0 || capacity < static_cast<std::uint64_t>(text.size()) + 1) {
    return -2;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return 1;
}

}  // namespace kovra
