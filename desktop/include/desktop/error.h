#pragma once

#include <expected>
#include <string>
#include <utility>

namespace desktop {

// A small fixed set of kinds that mean the same in every module; the text is what gets reported.
enum class ErrorKind {
  io,            // files, directories, processes: the operating system's text
  network,       // the HTTP client and its peers
  parse,         // text that does not read as what it should be (JSON, URL, version, Base64)
  verification,  // a signature or key that does not hold
  config,        // settings that cannot be used
  platform,      // the windowing system or web engine refused
  internal,      // a broken invariant
};

struct Error {
  ErrorKind kind = ErrorKind::internal;
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected<Error>(Error{kind, std::move(text)});
}

}  // namespace desktop
