/*
 * Installs a log sink whose lambda appends each line to a vector in this object. The lambda holds
 * a raw this, so the destructor must clear the sink before the vector dies, and the class is not
 * copyable.
 */
#include "support/log_capture.h"

#include <algorithm>

#include "core/log/log.h"

namespace kovra::test {

LogCapture::LogCapture() {
  set_log_sink([this](std::uint8_t level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { set_log_sink(nullptr); }

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

std::size_t LogCapture::count(const std::string& text) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace kovra::test
