// From exec to the setup hook. Run as `bench_setup_hook <runs>` it starts itself <runs> times;
// each child takes the monotonic clock right before its execve, and the program it becomes
// assembles the application exactly as the shell's run() does, with a setup hook that only reads
// the clock again. It prints the milliseconds of each run, to main() (the dynamic loader's share)
// and to the setup hook, as JSON: {"main": [...], "hook": [...]}.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app_context.h"
#include "desktop/app.h"
#include "desktop/fatal.h"
#include "desktop/gtk_backend.h"
#include "dialog/dialog_plugin.h"
#include "monotonic_clock.h"
#include "updater/updater_plugin.h"

namespace {

constexpr const char* kStartVariable = "KELVO_BENCH_EXEC_NS";
constexpr int kResultFd = 3;

// The child: the shell's assembly, as in shell::run(), up to the setup hook.
[[noreturn]] void assemble(long long exec_ns, long long main_ns) {
  desktop::Builder builder(desktop::make_gtk_backend);
  builder.plugin(std::make_unique<updater::UpdaterPlugin>());
  builder.plugin(std::make_unique<dialog::DialogPlugin>());
  builder.setup([exec_ns, main_ns](desktop::AppHandle&) -> desktop::Result<void> {
    const long long hook_ns = monotonic_ns();
    const std::string line = std::to_string(main_ns - exec_ns) + " " + std::to_string(hook_ns - exec_ns) + "\n";
    (void)!write(kResultFd, line.data(), line.size());
    _exit(0);
  });
  desktop::AppContext context = shell::build_app_context_on_thread(shell::embedded_assets());
  auto app = builder.build(std::move(context));
  if (!app) desktop::fatal("error while running the Kelvo Trellium shell", app.error().text);
  app->run([](desktop::AppHandle&, const desktop::RunEvent&) {});
}

struct Times {
  long long main_ns = -1;
  long long hook_ns = -1;
};

// One run: a child that execs this program with the time of its execve.
Times one_run(const char* self) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (fds[1] != kResultFd) {
      dup2(fds[1], kResultFd);
      close(fds[1]);
    }
    char* argv[] = {const_cast<char*>(self), nullptr};
    std::string variable = std::string(kStartVariable) + "=";
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(nullptr);
    env.push_back(nullptr);
    // The variable's text holds the time; it is written last so that nothing else lies between
    // the clock and the execve.
    variable += std::to_string(monotonic_ns());
    env[env.size() - 2] = variable.data();
    execve("/proc/self/exe", argv, env.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Times times;
  if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
  char* rest = nullptr;
  times.main_ns = std::strtoll(text.c_str(), &rest, 10);
  times.hook_ns = std::strtoll(rest, nullptr, 10);
  return times;
}

void print_list(const char* name, const std::vector<Times>& runs, long long Times::*field) {
  std::printf("\"%s\":[", name);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::printf("%s%.3f", i == 0 ? "" : ",", static_cast<double>(runs[i].*field) / 1e6);
  }
  std::printf("]");
}

}  // namespace

int main(int argc, char** argv) {
  const long long main_ns = monotonic_ns();
  if (const char* start = std::getenv(kStartVariable)) assemble(std::atoll(start), main_ns);
  const int count = argc > 1 ? std::atoi(argv[1]) : 10;
  std::vector<Times> runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(one_run(argv[0]));
    if (runs.back().hook_ns < 0) {
      std::fprintf(stderr, "bench_setup_hook: run %d did not reach the setup hook\n", i + 1);
      return 1;
    }
  }
  std::printf("{");
  print_list("main", runs, &Times::main_ns);
  std::printf(",");
  print_list("hook", runs, &Times::hook_ns);
  std::printf("}\n");
  return 0;
}
