/*
 * Starts a program with posix_spawn and then kills it or waits for it by process id. Spawning
 * first builds the argument and environment texts, then the pointer arrays into them, then the
 * redirections and the signal mask. Failed system calls come back as the system's text for the
 * error number. Once a wait has succeeded, the object holds no child any more.
 */
#include "desktop/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace desktop {
namespace {

Error os_error(int code) { return Error{std::strerror(code)}; }

// One of posix_spawn's option objects, made ready on construction and released with its owner.
template <class Object, auto Init, auto Destroy>
class SpawnObject {
 public:
  SpawnObject() : init_status_(Init(&object_)) {}
  // A copy would destroy the same underlying object twice.
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  ~SpawnObject() {
    // An object whose initialisation failed must not be destroyed.
    if (init_status_ == 0) Destroy(&object_);
  }
  // 0, or the error number that kept the object from being made.
  [[nodiscard]] int init_status() const { return init_status_; }
  Object* get() { return &object_; }

 private:
  // Members are initialised in the order of declaration, so this one must stay ahead of the
  // status: its initialiser would otherwise wipe what Init had filled in.
  Object object_{};
  int init_status_;
};

using SpawnActions = SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                 ::posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// The inherited environment with `added` laid over it, in the inherited order, the added
// variables last.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    // The name is the part before the first "=". With PATH among the added variables, the
    // inherited "PATH=/bin" is skipped, so the child sees only the new value.
    if (added.contains(std::string(item.substr(0, item.find('='))))) continue;
    entries.emplace_back(item);
  }
  for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
  return entries;
}

// The NULL-ended array of pointers that the exec family takes; `texts` must outlive it.
std::vector<char*> c_array(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int redirect(SpawnActions& actions, int from_fd, int stream) {
  // A negative descriptor means that the child keeps the inherited stream.
  if (from_fd < 0) return 0;
  return ::posix_spawn_file_actions_adddup2(actions.get(), from_fd, stream);
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& desc) {
  // Both text vectors must be complete before the pointer arrays are made, since a later insertion
  // could move the strings and leave the pointers dangling.
  std::vector<std::string> argv_text;
  argv_text.reserve(desc.args.size() + 1);
  argv_text.push_back(desc.program.string());
  argv_text.insert(argv_text.end(), desc.args.begin(), desc.args.end());
  std::vector<std::string> env_text = child_environment(desc.env);
  const std::vector<char*> argv = c_array(argv_text);
  const std::vector<char*> envp = c_array(env_text);

  SpawnActions actions;
  if (actions.init_status() != 0) return std::unexpected(os_error(actions.init_status()));
  if (const int rc = redirect(actions, desc.stdout_fd, STDOUT_FILENO); rc != 0) return std::unexpected(os_error(rc));
  if (const int rc = redirect(actions, desc.stderr_fd, STDERR_FILENO); rc != 0) return std::unexpected(os_error(rc));

  SpawnAttributes attributes;
  if (attributes.init_status() != 0) return std::unexpected(os_error(attributes.init_status()));
  if (desc.unblock_signals) {
    // A child normally inherits the signal mask of the calling thread; the empty set makes it
    // start with no signal blocked.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);
  }

  // The first searches PATH for a program name without a slash, while the second takes the path as
  // given.
  const auto start = desc.search_path ? ::posix_spawnp : ::posix_spawn;
  pid_t pid = -1;
  const int rc = start(&pid, argv_text[0].c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  // The spawn functions return the error number directly, so errno is not consulted here.
  if (rc != 0) return std::unexpected(os_error(rc));
  return ChildProcess(pid);
}

Result<void> ChildProcess::kill() {
  // The guard matters because kill treats 0 and negative numbers as groups of processes, not as
  // one child. The id is kept after the signal, as the child still has to be waited for.
  if (pid_ <= 0) return fail("no child process");
  if (::kill(pid_, SIGKILL) != 0) return std::unexpected(os_error(errno));
  return {};
}

Result<int> ChildProcess::wait() {
  if (pid_ <= 0) return fail("no child process");
  int status = 0;
  pid_t rc = 0;
  // A signal handled by this process can interrupt the wait, which is then simply repeated.
  do {
    rc = ::waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return std::unexpected(os_error(errno));
  // The system may give the id of a collected child to another process, so it is forgotten here
  // and a later kill cannot reach a stranger.
  pid_ = -1;
  // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS: on Linux, exit code 3
  // arrives as 768.
  return status;
}

}  // namespace desktop
