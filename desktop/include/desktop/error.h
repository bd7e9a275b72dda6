#pragma once

#include <expected>
#include <string>
#include <utility>

namespace desktop {

// An error is its text: that is what gets reported, and no caller decides anything by a kind.
struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error{std::move(text)});
}

}  // namespace desktop
