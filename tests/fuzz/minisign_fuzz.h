#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

// A key pair made for the fuzz targets by the minisign tool, and two signatures of `kData` made
// with it (prehashed with a version field, legacy without). The secret key was not kept.
namespace fuzz::minisign {

inline constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key 8B68750D32923015\n"
    "RWQVMJIyDXVoi9ujMMcJS2jEqTDj9S2uZfVdqJA9VP82uhL4RPik8/QZ\n";
inline constexpr std::string_view kKeyLine = "RWQVMJIyDXVoi9ujMMcJS2jEqTDj9S2uZfVdqJA9VP82uhL4RPik8/QZ";

inline constexpr std::string_view kSignatureFile =
    "untrusted comment: signature from minisign secret key\n"
    "RUQVMJIyDXVoi2zwqLSBTUzrkBqhF0WMLuOl3PSYaLrh9xDXWOWMEQTaTdUCbfm6yPwE3jaQlPqy3I2cmyOpAZQRrRCjASQ8ows=\n"
    "trusted comment: timestamp:1700000000\tfile:data\tversion:1.2.3\n"
    "d152OxQXvPLSxGQ8AjK2YPBJZDTtK2rBLg00cgnOr68sS3ReUv9rmA6h++FL3gYk8znctPCf+zO5rJemgMTpBQ==\n";
inline constexpr std::string_view kLegacySignatureLine =
    "RWQVMJIyDXVoi5fUEYQFbcAkb/idsLd0+41uX6DkqchVDVh2I75wo3dhFeMO5iWeJx3HrowSUVr4sTNCX2hAgcqEpx3rrdgY+gw=";
inline constexpr std::string_view kPrehashedSignatureLine =
    "RUQVMJIyDXVoi2zwqLSBTUzrkBqhF0WMLuOl3PSYaLrh9xDXWOWMEQTaTdUCbfm6yPwE3jaQlPqy3I2cmyOpAZQRrRCjASQ8ows=";

inline constexpr std::string_view kPrehashedGlobalLine =
    "d152OxQXvPLSxGQ8AjK2YPBJZDTtK2rBLg00cgnOr68sS3ReUv9rmA6h++FL3gYk8znctPCf+zO5rJemgMTpBQ==";
inline constexpr std::string_view kLegacyGlobalLine =
    "BWXyg0ceNadhNwNtL2MOcZj357DPCZMZvfdcZW0qsilu7d91VfUSsIHoke7u0RN5hCt/Ysr+CGPS6YmuqTW3AA==";

inline constexpr std::string_view kData = "kelvo fuzz data\n";
inline constexpr std::string_view kAnnouncedVersion = "1.2.3";

inline std::span<const std::uint8_t> data_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(kData.data()), kData.size()};
}

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// The input's first byte chooses its layer: even, the rest is the minisign file, which the target
// wraps in Base64 as the settings and the manifest carry it; odd, the rest is that Base64 text.
struct Input {
  std::string base64;
  std::string file;  // empty when the Base64 text does not decode
};

inline Input split_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1U) == 0) return {to_base64(rest), std::string(rest)};
  std::string file(rest.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), rest.data(),
                        rest.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    length = 0;
  }
  file.resize(length);
  return {std::string(rest), file};
}

}  // namespace fuzz::minisign
