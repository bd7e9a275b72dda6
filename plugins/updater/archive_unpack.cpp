#include "updater/archive_unpack.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>

#include "desktop/c_handle.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;

constexpr std::size_t kReadBufferSize = 32 * 1024;
constexpr std::string_view kCannotUnpack = "The update package cannot be unpacked";

// libarchive's own guards against writing through links and ".."; ownership stays the user's.
// Its SECURE_NOABSOLUTEPATHS cannot be used: every destination is re-rooted to an absolute path
// under the update folder, so absolute names are refused below, before re-rooting.
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME;

using ReadArchive = desktop::CHandle<archive_read_free>;
using WriteArchive = desktop::CHandle<archive_write_free>;

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::unexpected<desktop::Error> archive_failure(archive* a, std::string_view fallback) {
  const char* text = archive_error_string(a);
  return fail(text != nullptr ? std::string(text) : std::string(fallback));
}

// Every result of the write side short of ARCHIVE_OK fails the entry: libarchive reports a write
// that the system refused (a full disk, a quota, an I/O error) only as ARCHIVE_WARN, with the text
// "Write failed" and the system's error as a bare number, and a truncated file is no bundle.
Result<void> written(archive* writer, la_ssize_t result) {
  if (result == ARCHIVE_OK) return {};
  if (result < ARCHIVE_WARN) return archive_failure(writer, kCannotUnpack);
  const char* text = archive_error_string(writer);
  std::string message = text != nullptr ? std::string(text) : std::string(kCannotUnpack);
  if (const int error = archive_errno(writer); error > 0) {
    message += ": " + std::system_category().message(error);
  }
  return fail(std::move(message));
}

std::unexpected<desktop::Error> refused(std::string text) {
  return fail("The update package " + std::move(text));
}

// The path of an archive member below the bundle's own folder: empty for that folder itself.
Result<fs::path> path_below_top(std::string_view name) {
  if (name.starts_with('/')) return refused("holds an entry with an absolute path: " + in_quotes(name));
  fs::path below;
  bool top_dropped = false;
  std::string_view rest = name;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (part == "..") return refused("holds an entry that leads out of its folder: " + in_quotes(name));
    if (!top_dropped) {
      top_dropped = true;
      continue;
    }
    if (part != ".") below /= part;
  }
  return below;
}

bool is_within(const fs::path& path, const fs::path& root) {
  const auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

Result<void> check_hard_link(const fs::path& root, std::string_view name, std::string_view target,
                             const fs::path& below) {
  if (below.empty()) {
    return refused("holds a hard link to its top folder: " + in_quotes(name) + " -> " + in_quotes(target));
  }
  std::error_code ec;
  const auto resolved = fs::weakly_canonical(root / below, ec);
  if (ec || !is_within(resolved, root)) {
    return refused("holds a hard link that leads out of the bundle: " + in_quotes(name) + " -> " +
                   in_quotes(target));
  }
  return {};
}

// A symbolic link and its target, the link's path below the update folder.
struct LinkStep {
  fs::path link;
  fs::path target;
};

// Well beyond the kernel's 40, so that a loop it gave up on is reached; small enough that links
// built to multiply each other's paths cannot make the walk long.
constexpr int kMostLinksFollowed = 256;

std::vector<fs::path> parts_last_first(const fs::path& path) {
  std::vector<fs::path> parts(path.begin(), path.end());
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// Walks `link` (a path below `root`) component by component as the kernel does and returns the
// links that lead back into one that is still being followed, from the one with the smallest
// path; nothing when the walk ends, or leaves `root`, without such a return.
std::vector<LinkStep> loop_through(const fs::path& root, const fs::path& link) {
  struct Following {
    LinkStep step;                 // empty for `link`'s own path
    std::vector<fs::path> rest;    // what is left of its target
  };
  std::vector<Following> chain{{{}, parts_last_first(link)}};
  fs::path at;  // the folder the walk stands in, below root
  for (int followed = 0; !chain.empty();) {
    if (chain.back().rest.empty()) {
      chain.pop_back();
      continue;
    }
    const fs::path part = std::move(chain.back().rest.back());
    chain.back().rest.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return {};
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat info {};
    if (lstat((root / next).c_str(), &info) != 0) return {};
    if (!S_ISLNK(info.st_mode)) {
      at = next;
      continue;
    }
    const auto again = std::find_if(chain.begin(), chain.end(),
                                    [&](const Following& f) { return f.step.link == next; });
    if (again != chain.end()) {
      std::vector<LinkStep> loop;
      for (auto f = again; f != chain.end(); ++f) loop.push_back(f->step);
      const auto first = std::min_element(loop.begin(), loop.end(), [](const auto& a, const auto& b) {
        return a.link < b.link;
      });
      std::rotate(loop.begin(), first, loop.end());
      return loop;
    }
    std::error_code ec;
    const fs::path target = fs::read_symlink(root / next, ec);
    if (ec || ++followed > kMostLinksFollowed) return {};
    fs::path walked = target;
    if (target.is_absolute()) {
      if (!is_within(target, root)) return {};
      walked = target.lexically_relative(root);
      at.clear();
    }
    chain.push_back({{next, target}, parts_last_first(walked)});
  }
  return {};
}

// Run once everything is in place, so that links which only escape together with links made
// later in the archive are caught as well.
Result<void> check_symbolic_links(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const auto target = fs::read_symlink(it->path(), ec);
    std::error_code resolve_error;
    const auto resolved =
        ec ? fs::path{} : fs::weakly_canonical(it->path().parent_path() / target, resolve_error);
    if (resolve_error == std::errc::too_many_symbolic_link_levels) {
      if (const auto loop = loop_through(root, it->path().lexically_relative(root)); !loop.empty()) {
        std::string steps;
        for (const auto& [link, to] : loop) {
          steps += (steps.empty() ? "" : ", ") + in_quotes(link.string()) + " -> " +
                   in_quotes(to.string());
        }
        return refused("holds a loop of symbolic links: " + steps);
      }
    }
    if (ec || resolve_error || !is_within(resolved, root)) {
      return refused("holds a symbolic link that leads out of the bundle: " +
                     in_quotes(it->path().lexically_relative(root).string()) + " -> " +
                     in_quotes(target.string()));
    }
  }
  if (ec) return fail(root.string() + ": " + ec.message());
  return {};
}

Result<void> copy_data(archive* reader, archive* writer) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(reader, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return archive_failure(reader, "The update package cannot be read");
    if (auto done = written(writer, archive_write_data_block(writer, block, size, offset)); !done) {
      return done;
    }
  }
}

Result<void> unpack_entry(archive* reader, archive* writer, archive_entry* entry,
                          const fs::path& root) {
  const char* raw_name = archive_entry_pathname(entry);
  if (raw_name == nullptr) return refused("holds an entry without a readable path");
  const std::string name = raw_name;

  // A hard link's type is its target's, which tar readers may leave unset.
  const auto type = archive_entry_filetype(entry);
  const char* raw_target = archive_entry_hardlink(entry);
  if (raw_target == nullptr && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
    return refused("holds an entry that is not a file, folder or link: " + in_quotes(name));
  }
  auto below = path_below_top(name);
  if (!below) return std::unexpected(below.error());
  if (below->empty() && (type != AE_IFDIR || raw_target != nullptr)) {
    return refused("holds an entry outside the bundle's folder: " + in_quotes(name));
  }
  const fs::path destination = below->empty() ? root : root / *below;
  archive_entry_set_pathname(entry, destination.c_str());

  if (raw_target != nullptr) {
    const std::string target = raw_target;
    auto target_below = path_below_top(target);
    if (!target_below) return std::unexpected(target_below.error());
    if (auto checked = check_hard_link(root, name, target, *target_below); !checked) return checked;
    archive_entry_set_hardlink(entry, (root / *target_below).c_str());
  }

  if (auto started = written(writer, archive_write_header(writer, entry)); !started) return started;
  if (auto copied = copy_data(reader, writer); !copied) return copied;
  return written(writer, archive_write_finish_entry(writer));
}

}  // namespace

Result<void> unpack_update_archive(std::span<const std::uint8_t> package,
                                   const fs::path& destination) {
  std::error_code ec;
  const auto root = fs::canonical(destination, ec);
  if (ec) return fail(destination.string() + ": " + ec.message());

  ReadArchive reader(archive_read_new());
  WriteArchive writer(archive_write_disk_new());
  if (!reader || !writer) return fail("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), kExtractFlags);
  if (archive_read_open_memory2(reader.get(), package.data(), package.size(), kReadBufferSize) !=
      ARCHIVE_OK) {
    return archive_failure(reader.get(), "The update package cannot be read");
  }

  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return archive_failure(reader.get(), "The update package cannot be read");
    // Without this the reader would take a plain tar as well.
    if (first && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return fail("invalid gzip header");
    }
    if (auto unpacked = unpack_entry(reader.get(), writer.get(), entry, root); !unpacked) {
      return unpacked;
    }
  }
  // Folder modes and times are set here, after their contents.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return archive_failure(writer.get(), kCannotUnpack);
  }
  return check_symbolic_links(root);
}

}  // namespace updater
