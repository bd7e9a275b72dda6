// The heap that reading a release manifest takes, however deep its nesting and however many keys
// it repeats. A program of its own: it counts every allocation through operator new.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "desktop/semver.h"
#include "updater/json_document.h"
#include "updater/platform.h"
#include "updater/release_manifest.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void note_allocated(std::size_t size) {
  const std::size_t now = live_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

// The most heap that `work` held at once beyond what was held before it.
template <typename Work>
std::size_t peak_heap_of(Work&& work) {
  const std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  work();
  return peak_bytes.load() - before;
}

// A valid manifest that carries, in a member the reader ignores, `levels` nested objects, each
// repeating a key before it opens the next (the fuzz corpus has it with 100 levels).
std::string nested_duplicates_manifest(int levels) {
  std::string text =
      R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://example.com/p.tar.gz",)"
      R"("signature":"c2ln"}},"extra":)";
  for (int i = 0; i < levels; ++i) text += R"({"k":0,"k":1,"x":)";
  text += "0";
  text.append(static_cast<std::size_t>(levels), '}');
  return text + "}";
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  note_allocated(malloc_usable_size(block));
  return block;
}

// This operator delete frees what the operator new above took from malloc; GCC cannot tell.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(block));
  std::free(block);
}
#pragma GCC diagnostic pop

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

// 264 KiB: a reader that kept the chain of enclosing keys for every repeat held 10^8 keys for it,
// 5 GB of heap.
TEST(ReleaseManifestCost, HeapStaysProportionalToTheManifestWhateverItsNestingAndRepeats) {
  const std::string text = nested_duplicates_manifest(15000);

  std::optional<updater::ReleaseManifest> manifest;
  const std::size_t peak = peak_heap_of([&] {
    auto document = updater::parse_json_document(text);
    ASSERT_TRUE(document) << document.error().text;
    EXPECT_EQ(document->duplicates.size(), 15000U);
    auto read = updater::read_release_manifest(*document);
    ASSERT_TRUE(read) << read.error().text;
    manifest = std::move(*read);
  });
  ASSERT_TRUE(manifest);
  EXPECT_EQ(desktop::semver::to_string(manifest->version), "0.2.0");
  const auto keys = updater::platform_keys({"linux", "x86_64", "app"});
  auto package = updater::find_package(*manifest, keys);
  ASSERT_TRUE(package) << package.error().text;
  EXPECT_EQ(package->url, "https://example.com/p.tar.gz");

  // The parsed document alone takes some 14 bytes per byte of such text (a map and its node for
  // every level), and the parser's and the recorder's stacks about as much again: 32 in all.
  EXPECT_LE(peak, 64 * text.size()) << "peak heap " << peak << " bytes for " << text.size();
}

}  // namespace
