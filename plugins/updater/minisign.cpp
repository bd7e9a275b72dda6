/*
 * Checks that data carries a valid minisign signature for a given key and that the signature was
 * made for the announced version. The key and the signature each arrive as a whole minisign file
 * wrapped in Base64, which is decoded, split into lines and parsed into fixed-size fields. One
 * signature covers the data or its hash, and a second covers the first signature together with the
 * trusted comment. The version field in that comment is read only after both have held. The first
 * failing step ends the check with its own error.
 */
#include "updater/minisign.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "desktop/semver.h"

namespace updater {
namespace {

using desktop::fail;
using desktop::Result;

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kVerificationFailed = "The signature verification failed";
constexpr std::string_view kUnexpectedAlgorithm = "Unexpected signature algorithm";
constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";

// The space at the end belongs to both prefixes: a comment line without it is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using KeyId = std::array<unsigned char, 8>;

// The id tells which key pair a signature belongs to; `key` is the Ed25519 key that does the
// checking.
struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// `signature` is made over the data, or over its hash when `prehashed` is set; `global_signature`
// is made over `signature` followed by `trusted_comment`.
struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

std::unexpected<desktop::Error> invalid_encoding() {
  return fail(std::string(kInvalidEncoding));
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Gives the byte as a decimal number, so an unprintable one can be named too: '!' at offset 3
// becomes "33, offset 3."
std::string symbol_at(std::string_view text, std::size_t offset) {
  return std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
         std::to_string(offset) + ".";
}

// libsodium only says that decoding failed; this says where and why, so that a key pasted with a
// stray character can be mended.
std::optional<std::string> describe_base64_fault(std::string_view text) {
  // Only the '=' signs at the end count as padding; one further forward has no Base64 value and is
  // reported as an invalid symbol.
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < symbols; ++i) {
    if (base64_value(text[i]) < 0) return "Invalid symbol " + symbol_at(text, i);
  }
  // A single symbol left over carries 6 bits, too few for a byte.
  if (symbols % 4 == 1) return "Invalid input length.";
  // Six symbols need two '=' and seven need one; the outer remainder turns the 4 that eight
  // symbols would give into 0.
  if (padding != (4 - symbols % 4) % 4) return "Invalid padding.";
  // The bits below the last symbol's share of the final byte must be zero, else two texts would
  // decode to the same bytes.
  const unsigned spare_bits_mask = symbols % 4 == 2 ? 0x0fU : symbols % 4 == 3 ? 0x03U : 0U;
  // "QQ==" passes, as Q is 16 and its low four bits are zero; "QR==" fails, as R is 17 and leaves
  // a 1 there.
  if (spare_bits_mask != 0 &&
      (static_cast<unsigned>(base64_value(text[symbols - 1])) & spare_bits_mask) != 0) {
    return "Invalid last symbol " + symbol_at(text, symbols - 1);
  }
  return std::nullopt;
}

std::optional<std::vector<unsigned char>> sodium_decode(std::string_view text) {
  // Rounded up so that an incomplete last group fits as well, and never zero, even for empty text.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stopped before the end of the
  // text, so the pointer has to be compared as well.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    // These bounds apply to the first byte after the lead only; later ones may take the full range
    // 0x80 to 0xbf. That is how e0 80 80 is refused: its second byte is below 0xa0.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      extra = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      extra = 2;
      if (lead == 0xe0) low = 0xa0;   // overlong
      if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      extra = 3;
      if (lead == 0xf0) low = 0x90;   // overlong
      if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
    } else {
      // A stray continuation byte, the leads c0 and c1, which could only start overlong forms, and
      // those above f4 end up here.
      return false;
    }
    // The sequence is cut off by the end of the text: with c3 as the last byte, 1 byte is left and
    // 2 are needed.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The outer layer: the settings and the manifest carry whole minisign files as Base64.
Result<std::string> decode_minisign_file(std::string_view base64) {
  // Runs ahead of the decoder because its message names the place of the fault.
  if (auto fault = describe_base64_fault(base64)) return fail(*fault);
  auto bytes = sodium_decode(base64);
  if (!bytes) return fail("Invalid Base64 text.");
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) {
    return fail("The Base64 text \"" + std::string(base64) +
                    "\" cannot be decoded to UTF-8 text. Provide the contents of the signature "
                    "file produced by the bundling tool, as a string.");
  }
  return text;
}

// Returns at least one part, an empty one for empty text, and a separator at the end adds an empty
// part. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> lines_of(std::string_view text) {
  auto lines = split(text, '\n');
  for (auto& line : lines) {
    // Lets files with CRLF line ends parse like those with LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// One Base64 line inside a minisign file, which must decode to exactly `size` bytes.
std::optional<std::vector<unsigned char>> decode_line(std::string_view line, std::size_t size) {
  line = trim(line);
  if (describe_base64_fault(line)) return std::nullopt;
  auto bytes = sodium_decode(line);
  // The exact size lets the parsers copy from fixed offsets without further bounds checks.
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

Result<PublicKey> parse_public_key(std::string_view file) {
  const auto lines = lines_of(file);
  // Two lines are the minimum, not the exact count, because a final newline yields an empty third
  // one.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return invalid_encoding();
  }
  // Two bytes of algorithm, eight of key id and 32 of key: 42 in all.
  const auto bytes = decode_line(lines[1], 2 + 8 + crypto_sign_PUBLICKEYBYTES);
  if (!bytes) return invalid_encoding();
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return fail(std::string(kUnsupportedAlgorithm));
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<Signature> parse_signature(std::string_view file) {
  const auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return invalid_encoding();
  }
  // Laid out like the key line, with 64 bytes of signature after the id: 74 in all. The global
  // signature stands alone, without algorithm or id.
  const auto bytes = decode_line(lines[1], 2 + 8 + crypto_sign_BYTES);
  const auto global = decode_line(lines[3], crypto_sign_BYTES);
  if (!bytes || !global) return invalid_encoding();
  Signature signature;
  // The case of the second letter decides: "ED" signs the hash of the data, "Ed" the data itself.
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
    signature.prehashed = true;
  } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
    signature.prehashed = false;
  } else {
    return fail(std::string(kUnexpectedAlgorithm));
  }
  std::copy_n(bytes->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(bytes->begin() + 10, signature.signature.size(), signature.signature.begin());
  // Not trimmed, because the global signature covers these exact bytes and a lost blank would make
  // it fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key,
                    const Signature& signature) {
  // Comparing ids first gives a wrong key a clearer message than a failed verification; matching
  // ids prove nothing by themselves.
  if (key.key_id != signature.key_id) return fail(std::string(kDifferentKey));

  // Declared outside the branch because `signed_bytes` may point into it until the check is done.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::span<const unsigned char> signed_bytes(data.data(), data.size());
  if (signature.prehashed) {
    // BLAKE2b without a key, at its full length of 64 bytes.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return fail(std::string(kVerificationFailed));
  }

  // The 64 signature bytes come first, then the comment. This ties the comment to this very
  // signature, so a version field taken from another release's signature file fails here.
  std::vector<unsigned char> global_message(signature.signature.begin(),
                                            signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return fail(std::string(kVerificationFailed));
  }
  return {};
}

// Removes every leading 'v', so "vv1.2.0" becomes "1.2.0"; a capital 'V' stays.
std::string_view without_leading_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

bool same_version(std::string_view signed_version, std::string_view announced) {
  auto a = desktop::semver::parse(without_leading_v(signed_version));
  auto b = desktop::semver::parse(without_leading_v(announced));
  // When either text does not parse as a version, both must match exactly as given, leading 'v'
  // included.
  if (a && b) return *a == *b;
  return signed_version == announced;
}

Result<void> check_signed_version(std::string_view trusted_comment, std::string_view announced,
                                  bool require_signed_version) {
  constexpr std::string_view kVersionField = "version:";
  // Fields are separated by tabs, as in "timestamp:1", tab, "version:1.2.0". The first version
  // field decides, and later ones are not looked at.
  for (const auto field : split(trusted_comment, '\t')) {
    if (!field.starts_with(kVersionField)) continue;
    const auto signed_version = field.substr(kVersionField.size());
    if (same_version(signed_version, announced)) return {};
    return fail("The update was signed for version " + std::string(signed_version) +
                    " but the update endpoint announced version " + std::string(announced) +
                    ". The endpoint response may have been tampered with to force installing a "
                    "different release.");
  }
  // A comment without a version field passes unless the caller demands one.
  if (require_signed_version) {
    return fail("The update signature does not specify the version it was signed for, which "
                "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
                "`requireSignedVersion`.");
  }
  return {};
}

}  // namespace

Result<void> verify_update_signature(std::span<const std::uint8_t> data,
                                     std::string_view pubkey_base64,
                                     std::string_view signature_base64,
                                     std::string_view announced_version,
                                     bool require_signed_version) {
  // A repeated call returns 1, not an error, so this may run before every check.
  if (sodium_init() < 0) return fail("libsodium could not be initialised");
  auto key_file = decode_minisign_file(pubkey_base64);
  if (!key_file) return std::unexpected(key_file.error());
  auto key = parse_public_key(*key_file);
  if (!key) return std::unexpected(key.error());
  auto signature_file = decode_minisign_file(signature_base64);
  if (!signature_file) return std::unexpected(signature_file.error());
  auto signature = parse_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());
  // Must come before the version check, which relies on a comment that the global signature has
  // confirmed.
  if (auto verified = verify(data, *key, *signature); !verified) return verified;
  return check_signed_version(signature->trusted_comment, announced_version,
                              require_signed_version);
}

}  // namespace updater
