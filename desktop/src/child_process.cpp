#include "desktop/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

extern char** environ;

namespace desktop {
namespace {

Error os_error(int code) { return Error{ErrorKind::io, std::strerror(code)}; }

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& desc) {
  std::vector<std::string> argv_text;
  argv_text.push_back(desc.program.string());
  argv_text.insert(argv_text.end(), desc.args.begin(), desc.args.end());

  std::vector<std::string> env_text;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    const auto name = item.substr(0, item.find('='));
    if (desc.env.contains(std::string(name))) continue;
    env_text.emplace_back(item);
  }
  for (const auto& [name, value] : desc.env) env_text.push_back(name + "=" + value);

  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& item : env_text) envp.push_back(item.data());
  envp.push_back(nullptr);

  SpawnActions actions;
  if (desc.stdout_fd >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), desc.stdout_fd, STDOUT_FILENO);
  if (desc.stderr_fd >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), desc.stderr_fd, STDERR_FILENO);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv_text[0].c_str(), actions.get(), nullptr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(os_error(rc));
  return ChildProcess(pid);
}

Result<void> ChildProcess::kill() {
  if (pid_ <= 0) return fail(ErrorKind::io, "no child process");
  if (::kill(pid_, SIGKILL) != 0) return std::unexpected(os_error(errno));
  return {};
}

Result<int> ChildProcess::wait() {
  if (pid_ <= 0) return fail(ErrorKind::io, "no child process");
  int status = 0;
  pid_t rc = 0;
  do {
    rc = ::waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return std::unexpected(os_error(errno));
  pid_ = -1;
  return status;
}

}  // namespace desktop
