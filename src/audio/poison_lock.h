#pragma once
// A mutex around the state it guards that remembers a fault: when a holder leaves its section by an
// exception, the lock is marked poisoned and every later holder can see that the state may be half
// updated.

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace kovra {

/// Thrown by the player's commands when a lock of the shared audio state is poisoned; on the
/// engine thread it takes the fault path like any other fault.
class AudioLockPoisoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename T>
class PoisonLocked {
 public:
  /// Holds the lock while alive. Leaving by an exception poisons the lock.
  class Guard {
   public:
    explicit Guard(PoisonLocked& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool poisoned() const { return owner_.poisoned_; }
    T* operator->() { return &owner_.value_; }
    T& operator*() { return owner_.value_; }

   private:
    PoisonLocked& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <typename... Args>
  explicit PoisonLocked(Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonLocked(const PoisonLocked&) = delete;
  PoisonLocked& operator=(const PoisonLocked&) = delete;

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written only while mutex_ is held
  T value_;
};

}  // namespace kovra
