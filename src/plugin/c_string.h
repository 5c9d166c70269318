#pragma once
// Texts handed to the host as C strings, the per-thread creation error, and the message of a
// caught fault.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

/// An owned NUL-terminated copy of a text. A NUL inside the text becomes a blank, so the host never
/// sees a text cut short. A default one is the empty C string.
class CString {
 public:
  CString() : bytes_(1, '\0') {}
  explicit CString(std::string_view text);
  /// Never null; valid while this object lives and is not assigned to.
  const char* c_str() const { return bytes_.data(); }
  /// The text without its terminating NUL.
  std::string_view view() const { return {bytes_.data(), bytes_.size() - 1}; }
  /// Sets the first byte to 0 (the text reads as empty) before the buffer is released.
  void clear_text() { bytes_[0] = '\0'; }

 private:
  std::vector<char> bytes_;
};

/// Replaces the calling thread's creation error; the previous text is cleared and released.
void set_thread_error(std::string_view text);

/// The calling thread's creation error: "" until set; valid until the next set_thread_error on
/// this thread.
const char* thread_error();

/// The fault's own text when it carries one, else "unknown panic".
std::string panic_message(const std::exception_ptr& fault);

}  // namespace kovra
