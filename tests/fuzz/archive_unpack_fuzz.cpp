// The update unpacker over any package bytes, into a fresh folder each time. Beside that folder
// stands a file that the unpacking must never reach: after every input it is unchanged, it has no
// new name, nothing else has appeared beside the folder, and nothing inside the folder is a link
// to somewhere outside or a device, FIFO or socket.
//
// The input's first byte chooses its layer: even, the rest is the package as downloaded; odd, the
// rest is a tar archive that the target compresses first, so that mutations reach the tar headers
// instead of breaking the compressed stream.
#include <sys/stat.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "desktop/temp_folder.h"
#include "fuzz_property.h"
#include "updater/archive_unpack.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSentinelText = "outside the update folder\n";

struct Sandbox {
  desktop::TempFolder root;  // holds only `destination` and `outside`; gone at exit
  fs::path destination;
  fs::path outside;   // holds only `sentinel`
  fs::path sentinel;
  struct stat sentinel_info {};
};

// Archives may leave folders without search or write permission; removal needs both.
void open_up(const fs::path& folder) {
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec) && it->is_directory(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
}

Sandbox& sandbox() {
  static Sandbox box = [] {
    Sandbox s;
    auto root = desktop::TempFolder::create(fs::canonical(fs::temp_directory_path()), "kelvo-unpack-fuzz-");
    fuzz::require(root.has_value(), "a sandbox folder can be made");
    s.root = std::move(*root);
    s.destination = s.root.path() / "update";
    s.outside = s.root.path() / "outside";
    s.sentinel = s.outside / "sentinel";
    fs::create_directory(s.outside);
    std::ofstream(s.sentinel, std::ios::binary) << kSentinelText;
    fuzz::require(lstat(s.sentinel.c_str(), &s.sentinel_info) == 0, "the sentinel exists");
    return s;
  }();
  return box;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

void check_outside_untouched(const Sandbox& s) {
  fuzz::require(names_in(s.root.path()) == std::set<std::string>{"update", "outside"},
                "nothing appears beside the update folder");
  fuzz::require(names_in(s.outside) == std::set<std::string>{"sentinel"},
                "nothing appears beside the sentinel");
  struct stat now {};
  fuzz::require(lstat(s.sentinel.c_str(), &now) == 0 && S_ISREG(now.st_mode), "the sentinel stays");
  fuzz::require(now.st_ino == s.sentinel_info.st_ino && now.st_nlink == 1,
                "the sentinel gains no name");
  fuzz::require(now.st_mode == s.sentinel_info.st_mode && now.st_size == s.sentinel_info.st_size &&
                    now.st_mtim.tv_sec == s.sentinel_info.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == s.sentinel_info.st_mtim.tv_nsec,
                "the sentinel is not written");
  std::ifstream in(s.sentinel, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fuzz::require(text == kSentinelText, "the sentinel keeps its bytes");
}

// Every name of every file lies inside; after a successful unpacking every link resolves inside.
void check_inside(const Sandbox& s, bool unpacked) {
  std::map<ino_t, nlink_t> names_seen;
  std::map<ino_t, nlink_t> names_total;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(s.destination, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    fuzz::require(lstat(it->path().c_str(), &info) == 0, "an unpacked entry can be looked at");
    fuzz::require(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode),
                  "only files, folders and links are unpacked");
    if (S_ISREG(info.st_mode)) {
      ++names_seen[info.st_ino];
      names_total[info.st_ino] = info.st_nlink;
    }
    if (unpacked && S_ISLNK(info.st_mode)) {
      std::error_code resolve_error;
      const auto resolved = fs::weakly_canonical(
          it->path().parent_path() / fs::read_symlink(it->path()), resolve_error);
      fuzz::require(!resolve_error && is_within(resolved, s.destination),
                    "an unpacked link resolves inside the update folder");
    }
  }
  fuzz::require(!ec, "the update folder can be walked");
  fuzz::require(names_seen == names_total, "every name of an unpacked file is inside");
}

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> tar) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
  fuzz::require(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK,
                "zlib starts");
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(tar.size())) + 32);
  z.next_in = const_cast<Bytef*>(tar.data());
  z.avail_in = static_cast<uInt>(tar.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  fuzz::require(deflate(&z, Z_FINISH) == Z_STREAM_END, "zlib compresses");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::vector<std::uint8_t> package =
      (data[0] & 1U) == 0 ? std::vector<std::uint8_t>(rest.begin(), rest.end()) : gzip(rest);
  Sandbox& s = sandbox();
  fs::create_directory(s.destination);
  const auto unpacked = updater::unpack_update_archive(package, s.destination);
  if (!unpacked) fuzz::require(!unpacked.error().text.empty(), "a refusal says why");
  check_outside_untouched(s);
  open_up(s.destination);
  check_inside(s, unpacked.has_value());
  fs::remove_all(s.destination);
  return 0;
}
