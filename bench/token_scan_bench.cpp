// The launch-token scan over a large server log. The token line comes first, as the server writes
// it at start, and request lines follow, so the scan has to pass over the whole log. Beside the
// scan alone, the whole read of the log file from the application's log folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app_context.h"
#include "desktop/app.h"
#include "fake_backend.h"
#include "launch_token.h"

namespace {

// A lower bound: make_log() adds whole lines until this is reached, so a log ends slightly above
// 100,000,000 bytes.
constexpr std::size_t kLogSize = 100 * 1000 * 1000;

// Request lines as a web server logs them, a few with non-ASCII text in their paths.
std::string make_log(bool token_last) {
  static constexpr const char* kPaths[] = {
      "/api/sessions", "/api/files/report%20q3.xlsx", "/assets/app.js", "/api/chat/stream",
      "/assets/fonts/inter.woff2", "/api/files/Übersicht — 2024.docx", "/api/settings", "/health"};
  static constexpr const char* kMethods[] = {"GET", "POST", "PUT", "GET"};
  const std::string token_line = "qav web ready at http://127.0.0.1:3080/?token=3b89c1b05646e5d68523a1111a13e070\n";
  std::string log;
  log.reserve(kLogSize + 256);
  if (!token_last) log += token_line;
  // The fixed seed yields the same sequence of request lines on each call, which keeps timings
  // comparable between runs.
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat in short cycles, and the draws below take remainders
    // by 4 and 8, so only the upper 31 bits are used.
    return static_cast<std::size_t>(seed >> 33);
  };
  while (log.size() < kLogSize) {
    log += "2025-03-14T09:26:";
    log += std::to_string(10 + next() % 50);
    log += ".";
    log += std::to_string(100 + next() % 900);
    log += "Z info  http ";
    log += kMethods[next() % 4];
    log += " ";
    log += kPaths[next() % 8];
    log += " -> ";
    // Draws of 0 to 3 give 200, 300, 400 or 500.
    log += std::to_string(200 + (next() % 4) * 100);
    log += " in ";
    log += std::to_string(next() % 500);
    log += " ms (client 127.0.0.1, agent WebKitGTK)\n";
  }
  if (token_last) log += token_line;
  return log;
}

// Takes a finished log, so that building it stays outside the measured loop.
void scan(benchmark::State& state, const std::string& log) {
  for (auto _ : state) {
    auto token = shell::scan_launch_token(log);
    if (!token) {
      // SkipWithError() does not leave the loop by itself, hence the break.
      state.SkipWithError("no token found");
      break;
    }
    benchmark::DoNotOptimize(token);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(log.size()));
}

void BM_scan_token_first(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static const std::string log = make_log(false);
  scan(state, log);
}
BENCHMARK(BM_scan_token_first)->Unit(benchmark::kMillisecond);

void BM_scan_token_last(benchmark::State& state) {
  static const std::string log = make_log(true);
  scan(state, log);
}
BENCHMARK(BM_scan_token_last)->Unit(benchmark::kMillisecond);

// A private state folder holding the log, and an application without a display to resolve it.
class LogFolder {
 public:
  // Each early return leaves app_ empty; app() then gives a null pointer and the benchmark is
  // skipped with an error.
  LogFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "kelvo-token-bench-XXXXXX").string();
    // mkdtemp() writes the final name over the X's in place, so root_ is taken from `name` only
    // after it succeeded.
    if (mkdtemp(name.data()) == nullptr) return;
    root_ = name;
    // Must precede the building of the application and the reading of the token, so that the state
    // folder resolves to root_ and not to the user's own.
    setenv("XDG_STATE_HOME", root_.c_str(), 1);
    auto context = shell::make_app_context(shell::embedded_assets());
    if (!context) return;
    const auto logs = root_ / context->config.identifier / "logs";
    std::filesystem::create_directories(logs);
    // The temporary stream is closed at the end of this statement, which flushes the log before it
    // is read.
    std::ofstream(logs / shell::SERVER_LOG_NAME, std::ios::binary) << make_log(false);
    desktop::Builder builder([]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
      return std::make_unique<testing_support::FakeBackend>(std::make_shared<testing_support::FakeBackend::Record>(),
                                                            std::nullopt, std::vector<testing_support::FakeBackend::Step>{});
    });
    auto app = builder.build(std::move(*context));
    if (app) app_.emplace(app->handle());
  }
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;
  ~LogFolder() {
    std::error_code ignored;
    // root_ is empty when mkdtemp() failed. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  [[nodiscard]] const desktop::AppHandle* app() const { return app_ ? &*app_ : nullptr; }

 private:
  std::filesystem::path root_;
  std::optional<desktop::AppHandle> app_;
};

void BM_read_launch_token(benchmark::State& state) {
  static const LogFolder folder;
  if (folder.app() == nullptr) {
    state.SkipWithError("no log folder");
    return;
  }
  for (auto _ : state) {
    auto token = shell::read_launch_token(*folder.app());
    if (!token) {
      state.SkipWithError("no token found");
      break;
    }
    benchmark::DoNotOptimize(token);
  }
  // Counts the nominal size; the file is at most 129 bytes longer, which does not show in the
  // rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kLogSize));
}
BENCHMARK(BM_read_launch_token)->Unit(benchmark::kMillisecond);

}  // namespace
