/*
 * Starts a named pthread and tracks it through two separate facts: a shared flag that the thread
 * raises once its body is over, and held_, which says whether this handle still has to join or
 * detach. Moving hands that duty over, so each thread is joined or detached once.
 */
#include "plugin/engine_thread.h"

#include <cstring>

namespace kovra {

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  std::shared_ptr<std::atomic<bool>> done;
};

void* thread_entry(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  // Linux allows 15 bytes and a terminator; a longer name would be refused as a whole.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  try {
    start->body();
  } catch (...) {
    // Nothing may unwind out of a thread; the body reports its own faults.
  }
  // The body (and what it holds) goes before the thread counts as finished.
  start->body = nullptr;
  start->done->store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

Result<NamedThread, std::string> NamedThread::spawn(const std::string& name, std::size_t stack_bytes,
                                                    std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body), done});
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return Err{std::string(std::strerror(rc))};
  rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t id{};
  // A refused stack size skips the creation but still reaches the destroy call below.
  if (rc == 0) rc = pthread_create(&id, &attr, thread_entry, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return Err{std::string(std::strerror(rc))};
  // Until creation has succeeded, start frees the block on each early return.
  start.release();  // the thread owns it now
  return NamedThread(id, std::move(done));
}

NamedThread::NamedThread(NamedThread&& other) noexcept
    : id_(other.id_), done_(std::move(other.done_)), held_(other.held_) {
  other.held_ = false;
}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  if (this != &other) {
    // The thread held so far would lose its last handle here, so it is detached first.
    if (held_) pthread_detach(id_);
    id_ = other.id_;
    done_ = std::move(other.done_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

NamedThread::~NamedThread() {
  if (held_) pthread_detach(id_);
}

void NamedThread::join() {
  if (!held_) return;
  pthread_join(id_, nullptr);
  held_ = false;
}

void NamedThread::detach() {
  if (!held_) return;
  pthread_detach(id_);
  held_ = false;
}

}  // namespace kovra
