#include "plugin/c_string.h"

#include <memory>
#include <stdexcept>

namespace kovra {

CString::CString(std::string_view text) : bytes_(text.begin(), text.end()) {
  for (char& c : bytes_) {
    if (c == '\0') c = ' ';
  }
  bytes_.push_back('\0');
}

namespace {
// One text per host thread, made empty on first use.
thread_local std::unique_ptr<CString> t_error;

CString& thread_error_slot() {
  if (!t_error) t_error = std::make_unique<CString>();
  return *t_error;
}
}  // namespace

void set_thread_error(std::string_view text) {
  auto next = std::make_unique<CString>(text);
  if (t_error) t_error->clear_text();
  t_error = std::move(next);
}

const char* thread_error() { return thread_error_slot().c_str(); }

std::string panic_message(const std::exception_ptr& fault) {
  try {
    if (fault) std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown panic";
}

}  // namespace kovra
