// The minisign file formats, built here byte by byte with libsodium, so that the cases the
// minisign tool never writes (other algorithms, broken lines) are covered too.
#include "updater/minisign.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using Bytes = std::vector<unsigned char>;

std::string base64(const Bytes& bytes) {
  // The encoded length counts the NUL that libsodium writes at the end, so 3 bytes ask for 5
  // characters, of which 4 are kept.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::string base64(std::string_view text) { return base64(Bytes(text.begin(), text.end())); }

// Takes the left side by value, so the caller's bytes stay as they were and several parts can be
// chained in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A signing key with a key id chosen by the test. The id is not derived from the key, so two pairs
// can carry the same id and still hold different keys.
struct KeyPair {
  Bytes id;
  Bytes public_key = Bytes(crypto_sign_PUBLICKEYBYTES);
  Bytes secret_key = Bytes(crypto_sign_SECRETKEYBYTES);

  explicit KeyPair(unsigned char id_byte) : id(8, id_byte) {
    // Must come before any other libsodium call. A repeated call returns 1, not an error, so
    // making several pairs in one test is fine; only a negative result means failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }

  // Signs exactly the bytes given, with no hashing beforehand by the caller's choice of format;
  // signature_file decides what those bytes are. The length output is null because a detached
  // signature has a fixed size.
  [[nodiscard]] Bytes sign(const Bytes& message) const {
    Bytes signature(crypto_sign_BYTES);
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                         secret_key.data());
    return signature;
  }

  // The second line encodes 2 bytes of algorithm, 8 of key id and 32 of public key: 42 bytes,
  // which make 56 Base64 characters without padding. Another two-letter algorithm keeps that
  // length, so the algorithm is then the only thing wrong with the file.
  [[nodiscard]] std::string public_file(std::string_view algorithm = "Ed") const {
    return "untrusted comment: minisign public key\n" +
           base64(bytes_of(algorithm) + id + public_key) + "\n";
  }
};

// The parts of a signature file, which the cases below spoil one at a time.
struct SignatureParts {
  std::string algorithm = "ED";
  std::string trusted_comment = "timestamp:1700000000\tfile:update.tar.gz";
  // When set, this text is written to the file while trusted_comment is still the one signed,
  // which imitates a comment edited after signing.
  std::optional<std::string> comment_in_file = std::nullopt;  // what the file claims was signed
  bool spoil_global = false;
};

// Builds the four lines of a signature file: a free comment, the signature line, the trusted
// comment and the global signature. Fields of parts left at their defaults give a file that
// verifies against the same key and data.
std::string signature_file(const KeyPair& key, const Bytes& data, const SignatureParts& parts) {
  Bytes signed_bytes = data;
  // With "ED" the signature covers the 64-byte BLAKE2b hash of the data; with other algorithm
  // names it covers the data itself. An unknown name such as "EX" thus still gets a real
  // signature, and the name alone is the reason for the refusal.
  if (parts.algorithm == "ED") {
    signed_bytes.assign(crypto_generichash_BYTES_MAX, 0);
    crypto_generichash(signed_bytes.data(), signed_bytes.size(), data.data(), data.size(), nullptr,
                       0);
  }
  const Bytes signature = key.sign(signed_bytes);
  // The global signature binds the trusted comment to this signature: it covers the 64 raw
  // signature bytes followed by the comment text, without the "trusted comment: " prefix or the
  // line feed.
  Bytes global = key.sign(signature + bytes_of(parts.trusted_comment));
  // One flipped bit keeps the length and the Base64 valid, so the file still parses and only the
  // check of the global signature can fail.
  if (parts.spoil_global) global[0] ^= 1;
  return "untrusted comment: signature from minisign secret key\n" +
         base64(bytes_of(parts.algorithm) + key.id + signature) + "\ntrusted comment: " +
         parts.comment_in_file.value_or(parts.trusted_comment) + "\n" + base64(global) + "\n";
}

const Bytes kData = bytes_of("the bytes of an update package\n");

// Turns success and failure into one string, so that a row can state either in its expected column
// and a mismatch prints the actual error text.
std::string outcome(const desktop::Result<void>& result) {
  return result ? std::string("ok") : result.error().text;
}

TEST(MinisignFormat, ChecksKeyAlgorithmAndSignatures) {
  const KeyPair key(0x11);
  const KeyPair other(0x22);
  // Passes the comparison of key ids, so the refusal has to come from the signature check and its
  // text differs from that for the key with id 0x22.
  const KeyPair same_id_other_key(0x11);
  // The verifier takes each file as Base64 of its whole text, so the key line inside is encoded
  // twice.
  const std::string good_key = base64(key.public_file());

  struct Row {
    std::string name;
    std::string pubkey;
    std::string signature;
    std::string expected;
  };
  // Each row spoils one thing. substr(39) drops the comment line, 38 characters and its line feed.
  // The short key line has 8 characters, which give 6 bytes instead of 42. The signature file cut
  // at 60 keeps its 54-character first line and just 6 characters of the second. The changed
  // comment names version 9.9.9 but is reported as a failed verification, so the signature is
  // judged before the version.
  const std::vector<Row> rows = {
      {"prehashed", good_key, base64(signature_file(key, kData, {})), "ok"},
      {"legacy", good_key, base64(signature_file(key, kData, {.algorithm = "Ed"})), "ok"},
      {"key line with a line feed and carriage returns", base64(key.public_file() + "\r\n"),
       base64(signature_file(key, kData, {})), "ok"},
      {"another key", good_key, base64(signature_file(other, kData, {})),
       "The signature was created with a different key than the one provided"},
      {"same key id, another key", good_key,
       base64(signature_file(same_id_other_key, kData, {})), "The signature verification failed"},
      {"trusted comment changed", good_key,
       base64(signature_file(key, kData, {.comment_in_file = "timestamp:1\tversion:9.9.9"})),
       "The signature verification failed"},
      {"global signature spoilt", good_key,
       base64(signature_file(key, kData, {.spoil_global = true})),
       "The signature verification failed"},
      {"unknown signature algorithm", good_key,
       base64(signature_file(key, kData, {.algorithm = "EX"})), "Unexpected signature algorithm"},
      {"unknown key algorithm", base64(key.public_file("Ex")),
       base64(signature_file(key, kData, {})),
       "This signature algorithm is not supported by this implementation"},
      {"key file without key line", base64("untrusted comment: minisign public key\n"),
       base64(signature_file(key, kData, {})), "Invalid encoding in minisign data"},
      {"key file without comment", base64(key.public_file().substr(39)),
       base64(signature_file(key, kData, {})), "Invalid encoding in minisign data"},
      {"key of the wrong length", base64("untrusted comment: k\nRWQAAAAA\n"),
       base64(signature_file(key, kData, {})), "Invalid encoding in minisign data"},
      {"signature file cut short", good_key,
       base64(signature_file(key, kData, {}).substr(0, 60)), "Invalid encoding in minisign data"},
      {"signature line not Base64", good_key,
       base64("untrusted comment: x\nRUQ*\ntrusted comment: t\nAAAA\n"),
       "Invalid encoding in minisign data"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The default trusted comment names no version, which the final false permits, so the version
    // rule does not disturb these rows.
    EXPECT_EQ(outcome(updater::verify_update_signature(kData, row.pubkey, row.signature, "0.2.0",
                                                       false)),
              row.expected);
  }
}

// Covers the outer Base64 layer of both arguments, where the error names the symbol by its decimal
// character code and its offset from 0.
TEST(MinisignFormat, DescribesTextThatIsNotBase64) {
  const KeyPair key(0x11);
  const std::string good_signature = base64(signature_file(key, kData, {}));
  const std::string good_key = base64(key.public_file());
  struct Row {
    std::string pubkey;
    std::string signature;
    std::string expected;
  };
  // In each row one argument is good, so the error belongs to the other. Five symbols in
  // "abcde===" leave a lone sixth bit group, too little for a byte. "YQ" lacks its padding and
  // "YWJj=" has padding after a complete group. In "YR==" the R stands for 17, binary 010001,
  // whose last four bits are left over and must be zero. A line feed after the outer text is
  // refused, although one inside the key file is accepted.
  const std::vector<Row> rows = {
      {"RWQ!", good_signature, "Invalid symbol 33, offset 3."},
      {good_key + "\n", good_signature,
       "Invalid symbol 10, offset " + std::to_string(good_key.size()) + "."},
      {"Y=Q=", good_signature, "Invalid symbol 61, offset 1."},
      {"abcde===", good_signature, "Invalid input length."},
      {"YQ", good_signature, "Invalid padding."},
      {"YWJj=", good_signature, "Invalid padding."},
      {"YR==", good_signature, "Invalid last symbol 82, offset 1."},
      {good_key, "dW50cnVzdGVk#", "Invalid symbol 35, offset 12."},
      {"//4=", good_signature,
       "The Base64 text \"//4=\" cannot be decoded to UTF-8 text. Provide the contents of the "
       "signature file produced by the bundling tool, as a string."},
      {good_key, "wMA=",
       "The Base64 text \"wMA=\" cannot be decoded to UTF-8 text. Provide the contents of the "
       "signature file produced by the bundling tool, as a string."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pubkey + " / " + row.signature);
    EXPECT_EQ(outcome(updater::verify_update_signature(kData, row.pubkey, row.signature, "0.2.0",
                                                       false)),
              row.expected);
  }
}

// Expects the signed version just as the trusted comment has it, with a leading "v" or an empty
// value left in place.
std::string mismatch(std::string_view signed_version, std::string_view announced) {
  return "The update was signed for version " + std::string(signed_version) +
         " but the update endpoint announced version " + std::string(announced) +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

// The version is read from the trusted comment, which the global signature covers. The flag
// decides only whether a version may be absent: one that is present and differs is refused even
// when the flag is false.
TEST(MinisignFormat, SignedVersionMustBeTheAnnouncedOne) {
  const KeyPair key(0x11);
  const std::string pubkey = base64(key.public_file());
  const std::string unsigned_version =
      "The update signature does not specify the version it was signed for, which "
      "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
      "`requireSignedVersion`.";
  struct Row {
    std::string trusted_comment;
    std::string announced;
    bool require_signed_version;
    std::string expected;
  };
  // Leading v's do not count before a version number, so "vv0.2.0" equals "0.2.0", but build
  // metadata does: "0.2.0+7" is not "0.2.0". Text that is no version number is compared as it
  // stands, so "vnightly" is not "nightly". Fields are parted by tabs and must begin with
  // "version:", which rules out "file:version:0.3.0"; of two version fields the first one counts.
  const std::vector<Row> rows = {
      {"timestamp:1\tfile:update.tar.gz", "0.2.0", false, "ok"},
      {"timestamp:1\tfile:update.tar.gz", "0.2.0", true, unsigned_version},
      {"timestamp:1\tfile:update.tar.gz\tversion:0.2.0", "0.2.0", true, "ok"},
      {"timestamp:1\tfile:update.tar.gz\tversion:0.2.0", "0.2.1", false, mismatch("0.2.0", "0.2.1")},
      {"version:vv0.2.0", "0.2.0", false, "ok"},
      {"version:0.2.0", "v0.2.0", false, "ok"},
      {"version:0.2.0+7", "0.2.0", false, mismatch("0.2.0+7", "0.2.0")},
      {"version:nightly", "nightly", false, "ok"},
      {"version:vnightly", "nightly", false, mismatch("vnightly", "nightly")},
      {"version:", "0.2.0", false, mismatch("", "0.2.0")},
      {"file:version:0.3.0\tversion:0.2.0", "0.2.0", false, "ok"},
      {"version:0.2.0\tversion:0.3.0", "0.2.0", false, "ok"},
      {"version:0.3.0\tversion:0.2.0", "0.2.0", false, mismatch("0.3.0", "0.2.0")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.trusted_comment + " / " + row.announced);
    // Each comment is properly signed here, so the outcome depends on the version rule alone.
    const std::string signature =
        base64(signature_file(key, kData, {.trusted_comment = row.trusted_comment}));
    EXPECT_EQ(outcome(updater::verify_update_signature(kData, pubkey, signature, row.announced,
                                                       row.require_signed_version)),
              row.expected);
  }
}

}  // namespace
