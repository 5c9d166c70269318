#pragma once
// Captures the log lines of the current thread while alive; restores an empty sink afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace kovra::test {

struct LogLine {
  std::uint8_t level;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  std::vector<std::string> texts() const;
  bool contains(const std::string& text) const;
  std::size_t count(const std::string& text) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
};

}  // namespace kovra::test
