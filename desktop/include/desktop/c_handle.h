#pragma once

// The owners of C libraries' handles: each handle type is wrapped once, by naming the function
// that frees it, e.g. `CHandle<archive_read_free>` or `CNumberHandle<::close, -1>`.

#include <memory>
#include <utility>

namespace desktop {

namespace c_handle_detail {

// The type that a one-argument free function takes a pointer to.
template <class Function>
struct Freed;
template <class Result, class T>
struct Freed<Result (*)(T*)> {
  using type = T;
};
template <class Result, class T>
struct Freed<Result (*)(T*) noexcept> {
  using type = T;
};

}  // namespace c_handle_detail

// A deleter without state, so that an owner is one pointer wide. Whatever `Free` returns (a
// status code from a function that frees whatever happens) tells the owner nothing it could act
// on in a destructor.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const noexcept {
    static_cast<void>(Free(handle));
  }
};

// Owns a pointer handle and frees it with `Free` (never with a null pointer). T is the type that
// `Free` takes a pointer to; give it when `Free` takes an untyped pointer (`g_free`,
// `g_object_unref`, `XFree`), else it would be void.
template <auto Free, class T = typename c_handle_detail::Freed<decltype(Free)>::type>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

// Owns a handle that is a number rather than a pointer (a file descriptor, a GLib source id),
// which `unique_ptr` cannot hold; `Empty` is the value that stands for no handle.
template <auto Free, auto Empty>
class CNumberHandle {
 public:
  using Value = decltype(Empty);

  CNumberHandle() = default;
  explicit CNumberHandle(Value value) : value_(value) {}
  CNumberHandle(CNumberHandle&& other) noexcept : value_(other.release()) {}
  CNumberHandle& operator=(CNumberHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  CNumberHandle(const CNumberHandle&) = delete;
  CNumberHandle& operator=(const CNumberHandle&) = delete;
  ~CNumberHandle() { reset(); }

  [[nodiscard]] Value get() const { return value_; }
  [[nodiscard]] explicit operator bool() const { return value_ != Empty; }
  // Frees the handle held, if any, and holds `value` instead.
  void reset(Value value = Empty) noexcept {
    const Value old = std::exchange(value_, value);
    if (old != Empty) static_cast<void>(Free(old));
  }
  // Gives the handle up without freeing it.
  Value release() noexcept { return std::exchange(value_, Empty); }

 private:
  Value value_ = Empty;
};

}  // namespace desktop
