#pragma once
// The JSON documents' writer: compact text, object members in byte order of their keys, invalid
// UTF-8 in a string replaced rather than refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "audio/name_text.h"

namespace kovra {

using Json = nlohmann::json;

/// Compact text of the document. Never fails.
std::string dump_json(const Json& document);

/// Copies text and a NUL into buffer when it is not null and capacity >= text size + 1: returns 1;
/// otherwise writes nothing and returns -2.
std::int32_t copy_text_out(std::string_view text, char* buffer, std::uint64_t capacity);

}  // namespace kovra
