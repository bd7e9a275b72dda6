#pragma once

#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "desktop/fatal.h"

namespace desktop {

// A value behind its own mutex. A holder that leaves by an exception marks the lock broken,
// and the next attempt to take it ends the process with the lock's message: the value may be
// half-changed, and carrying on with it would hide the fault.
template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > exceptions_at_entry_) owner_.broken_ = true;
    }
    T& operator*() { return owner_.value_; }
    T* operator->() { return &owner_.value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {
      if (owner_.broken_) fatal(owner_.broken_message_);
    }
    Guarded& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  template <class... Args>
  explicit Guarded(std::string_view broken_message, Args&&... args)
      : broken_message_(broken_message), value_(std::forward<Args>(args)...) {}

  // Takes the lock; a broken lock is fatal with this value's message.
  [[nodiscard]] Lock lock() { return Lock(*this); }

 private:
  std::mutex mutex_;
  std::string_view broken_message_;
  bool broken_ = false;
  T value_;
};

}  // namespace desktop
