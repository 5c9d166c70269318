#pragma once
// An operating-system thread with a name and a stack size of our choosing, which can be asked
// whether it has finished, so that a stop can give up waiting and detach it.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "util/result.h"

namespace kovra {

class NamedThread {
 public:
  /// Starts body on a new thread named name (at most 15 bytes are used) with the given stack size.
  /// A fault escaping body is dropped. Fails with the system's error text.
  static Result<NamedThread, std::string> spawn(const std::string& name, std::size_t stack_bytes,
                                                std::function<void()> body);
  NamedThread(NamedThread&& other) noexcept;
  NamedThread& operator=(NamedThread&& other) noexcept;
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  /// A thread neither joined nor detached by then is detached.
  ~NamedThread();

  /// True once body has returned.
  bool finished() const { return done_->load(std::memory_order_acquire); }
  void join();
  void detach();

 private:
  NamedThread(pthread_t id, std::shared_ptr<std::atomic<bool>> done) : id_(id), done_(std::move(done)) {}
  pthread_t id_{};
  std::shared_ptr<std::atomic<bool>> done_;
  bool held_ = true;
};

}  // namespace kovra
