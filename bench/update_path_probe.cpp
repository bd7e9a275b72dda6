// One pass of the update path over a package on disk: the package is read into memory (as the
// download leaves it), its minisign signature is verified and it is unpacked, with the product's
// own functions. Prints the times in milliseconds and the peak resident size as one JSON object.
//
//   bench_update_path <package.tar.gz> <key.pub> <package.minisig> <version> <empty folder>
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "updater/archive_unpack.h"
#include "updater/minisign.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool read_file(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const auto size = static_cast<std::size_t>(in.tellg());
  out.resize(size);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  return static_cast<bool>(in);
}

// The update settings and the manifest carry whole minisign files as Base64.
std::string base64_of_file(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes)) return {};
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "bench_update_path: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return fail("usage: <package> <key.pub> <package.minisig> <version> <empty folder>");
  if (sodium_init() < 0) return fail("libsodium could not be initialised");
  const std::string pubkey = base64_of_file(argv[2]);
  const std::string signature = base64_of_file(argv[3]);
  if (pubkey.empty() || signature.empty()) return fail("cannot read the key or the signature");

  const auto start = Clock::now();
  std::vector<std::uint8_t> package;
  if (!read_file(argv[1], package)) return fail(std::string("cannot read ") + argv[1]);
  const double read_ms = ms_since(start);

  const auto verify_start = Clock::now();
  if (auto verified = updater::verify_update_signature(package, pubkey, signature, argv[4], true); !verified) {
    return fail(verified.error().text);
  }
  const double verify_ms = ms_since(verify_start);

  const auto unpack_start = Clock::now();
  if (auto unpacked = updater::unpack_update_archive(package, argv[5]); !unpacked) return fail(unpacked.error().text);
  const double unpack_ms = ms_since(unpack_start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"read_ms\":%.3f,\"verify_ms\":%.3f,\"unpack_ms\":%.3f,\"total_ms\":%.3f,\"peak_rss_kib\":%ld,"
              "\"package_bytes\":%zu}\n",
              read_ms, verify_ms, unpack_ms, ms_since(start), usage.ru_maxrss, package.size());
  return 0;
}
