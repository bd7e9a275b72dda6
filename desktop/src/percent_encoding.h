#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// The URL Standard's percent-encode sets. Each holds every byte above 0x7E, so a UTF-8 text is
// encoded byte by byte, the same as code point by code point.
enum class EncodeSet {
  c0_control,     // opaque hosts and opaque paths
  fragment,
  query,          // queries of non-special schemes
  special_query,  // queries of the special schemes (http, https, ws, wss, ftp, file): also "'"
  path,
  userinfo,
};

[[nodiscard]] bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `text` to `out`, each byte of the set as "%XX" with upper-case hex digits.
void percent_encode_to(std::string& out, std::string_view text, EncodeSet set);

// Every "%XX" as its byte; a "%" that two hex digits do not follow stays as it is, as the URL
// Standard decodes.
[[nodiscard]] std::string percent_decode(std::string_view text);

// Each "%XX" as its byte, or nothing when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> percent_decode_strict(std::string_view text);

}  // namespace desktop
