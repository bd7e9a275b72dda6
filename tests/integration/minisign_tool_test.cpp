// Signatures made by the real minisign tool, as a release is signed, checked by our verifier.
#include "updater/minisign.h"
#include "updater/run_program.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Signs a generated package with the installed minisign program and compares the verifier's
// answer, as text, with a table. The suite set-up makes the folder, two key pairs and the package
// once, and these have to exist before the signing helper is called, which adds a new signature
// file each time. Key and signature files then go to the verifier as Base64. The refusals come
// from changing one thing at a time: the package, the key, the trusted comment, the announced
// version or the Base64 text.
Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  // The temporary stream closes at the end of this statement, so a program started next finds the
  // whole file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What the settings and the manifest carry: the whole file as standard Base64.
std::string base64_of_file(const fs::path& path) {
  const Bytes bytes = read_bytes(path);
  // The length macro counts the terminating zero that libsodium writes: 153 for a text of 152
  // characters. The resize below drops it, or it would be passed on as part of the Base64.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// A failed assertion returns from this helper alone, and its caller goes on. The failure message
// reads argv[1], so a command needs at least one argument.
void run(const std::vector<std::string>& argv) {
  const auto status = updater::run_program(argv);
  ASSERT_TRUE(status.has_value()) << status.error().text;
  ASSERT_EQ(*status, 0) << argv[0] << " " << argv[1];
}

class MinisignTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // sodium_init gives 1 when the library is already set up, which is no failure; only a negative
    // result is.
    ASSERT_EQ(sodium_init() < 0, false);
    dir_ = testing_support::make_temp_folder("minisign-tool-");
    for (const std::string name : {"release", "other"}) {
      // -W makes a key without a password, so that neither this step nor signing stops to ask for
      // one.
      run({"minisign", "-G", "-W", "-p", (dir_.path() / (name + ".pub")).string(), "-s",
           (dir_.path() / (name + ".key")).string()});
    }
    Bytes package(100000);
    // The cast keeps the low byte, so the content is the same in each run: i = 37 gives 259,
    // stored as 3.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<std::uint8_t>(i * 7);
    write_bytes(dir_.path() / "package.tar.gz", package);
  }
  static void TearDownTestSuite() { dir_ = desktop::TempFolder(); }

  // Signs the package with `key`; extra minisign options such as "-l" (legacy) go in `options`.
  static std::string sign(const std::string& key, const std::string& trusted_comment,
                          std::vector<std::string> options = {}) {
    // The counter gives each signature its own file, so a path returned earlier is not overwritten
    // by a later call.
    const fs::path signature = dir_.path() / ("sig-" + std::to_string(count_++));
    std::vector<std::string> argv = {"minisign", "-S", "-s", (dir_.path() / (key + ".key")).string(),
                                     "-m", (dir_.path() / "package.tar.gz").string(), "-x",
                                     signature.string()};
    // An empty comment leaves out -t, and minisign then writes its default trusted comment, which
    // names no version.
    if (!trusted_comment.empty()) argv.insert(argv.end(), {"-t", trusted_comment});
    argv.insert(argv.end(), options.begin(), options.end());
    run(argv);
    return signature.string();
  }

  static inline desktop::TempFolder dir_;
  static inline int count_ = 0;
};

std::string outcome(const desktop::Result<void>& result) {
  return result ? std::string("ok") : result.error().text;
}

TEST_F(MinisignTool, VerifiesReleasesAndRefusesWhatWasNotSigned) {
  const Bytes package = read_bytes(dir_.path() / "package.tar.gz");
  Bytes changed = package;
  // Flips the lowest bit of one byte in the middle; the length stays the same.
  changed[54321] ^= 0x01;
  const std::string pubkey = base64_of_file(dir_.path() / "release.pub");
  ASSERT_EQ(pubkey.size(), 152U);

  const std::string versioned = "timestamp:1700000000\tfile:package.tar.gz\tversion:0.2.0";
  const fs::path edited = dir_.path() / "edited.minisig";
  {
    std::ifstream in(sign("release", versioned));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both texts are 13 characters long, so just the last digit changes. The package signature
    // still fits, but the global signature covers the trusted comment and no longer does. Its row
    // announces 0.2.1 as well, so that the refusal cannot come from a version mismatch.
    text.replace(text.find("version:0.2.0"), 13, "version:0.2.1");
    std::ofstream(edited, std::ios::binary) << text;
  }
  std::string spoilt = base64_of_file(sign("release", versioned));
  // '!' is ASCII 33 and not in the Base64 alphabet; the expected message names that number and
  // this index, counted from 0.
  spoilt[40] = '!';

  struct Row {
    std::string name;
    Bytes data;
    std::string signature;
    std::string announced;
    bool require_signed_version;
    std::string expected;
  };
  const std::string mismatch =
      "The update was signed for version 0.2.0 but the update endpoint announced version 0.2.1. "
      "The endpoint response may have been tampered with to force installing a different "
      "release.";
  // Signatures are made while the table is built. The mismatch row does not require a signed
  // version: one that is present must match all the same.
  const std::vector<Row> rows = {
      {"prehashed, with version", package, base64_of_file(sign("release", versioned)), "0.2.0",
       true, "ok"},
      {"legacy, with version", package, base64_of_file(sign("release", versioned, {"-l"})), "0.2.0",
       true, "ok"},
      {"minisign's own comment, no version", package, base64_of_file(sign("release", "")), "0.2.0",
       false, "ok"},
      {"no version, but one is required", package, base64_of_file(sign("release", "")), "0.2.0",
       true,
       "The update signature does not specify the version it was signed for, which "
       "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
       "`requireSignedVersion`."},
      {"signed by another key", package, base64_of_file(sign("other", versioned)), "0.2.0", false,
       "The signature was created with a different key than the one provided"},
      {"one byte changed, prehashed", changed, base64_of_file(sign("release", versioned)), "0.2.0",
       false, "The signature verification failed"},
      {"one byte changed, legacy", changed, base64_of_file(sign("release", versioned, {"-l"})),
       "0.2.0", false, "The signature verification failed"},
      {"trusted comment edited", package, base64_of_file(edited), "0.2.1", false,
       "The signature verification failed"},
      {"version mismatch", package, base64_of_file(sign("release", versioned)), "0.2.1", false,
       mismatch},
      {"malformed Base64", package, spoilt, "0.2.0", false, "Invalid symbol 33, offset 40."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(outcome(updater::verify_update_signature(row.data, pubkey, row.signature,
                                                       row.announced, row.require_signed_version)),
              row.expected);
  }
}

}  // namespace
