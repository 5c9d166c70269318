#pragma once
// A mutex that remembers a fault: when a holder leaves its section by an exception, the mutex is
// marked poisoned, so later holders can tell that what it guards may be half updated. Its guard
// exposes the underlying lock for condition-variable waits. PoisonLocked keeps the guarded state
// inside, reachable only through a guard.

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace kovra {

/// A fault raised by a runtime operation that found a lock poisoned by an earlier fault.
class LockPoisoned : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    /// Locks, then throws LockPoisoned naming `what` when the mutex is poisoned (the lock is
    /// released again on the way out).
    Guard(PoisonMutex& owner, const char* what) : Guard(owner) { check(what); }
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool poisoned() const { return owner_.poisoned_; }
    /// Throws LockPoisoned naming `what` when the mutex is poisoned.
    void check(const char* what) const {
      if (owner_.poisoned_) throw LockPoisoned(what);
    }
    std::unique_lock<std::mutex>& unique() { return lock_; }

   private:
    PoisonMutex& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guard lock() { return Guard(*this); }
  /// lock(), failing with LockPoisoned when the mutex is poisoned.
  Guard lock_checked(const char* what) { return Guard(*this, what); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written only while mutex_ is held
};

template <typename T>
class PoisonLocked {
 public:
  /// Holds the lock while alive. Leaving by an exception poisons the lock.
  class Guard {
   public:
    explicit Guard(PoisonLocked& owner) : guard_(owner.mutex_), value_(owner.value_) {}
    bool poisoned() const { return guard_.poisoned(); }
    T* operator->() { return &value_; }
    T& operator*() { return value_; }

   private:
    PoisonMutex::Guard guard_;
    T& value_;
  };

  template <typename... Args>
  explicit PoisonLocked(Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonLocked(const PoisonLocked&) = delete;
  PoisonLocked& operator=(const PoisonLocked&) = delete;

  Guard lock() { return Guard(*this); }

 private:
  PoisonMutex mutex_;
  T value_;
};

}  // namespace kovra
