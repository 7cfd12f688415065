#include "sdk/platform/process.h"

#include "sdk/platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sdk::platform {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

}  // namespace

Result<std::string> FindExecutable(const std::string& name, const Environment& env,
                                   Flavour flavour) {
  char sep = PathSeparator(flavour);
  if (name.find(sep) != std::string::npos || name.find('/') != std::string::npos) {
    if (flavour == Flavour::kPosix && !IsExecutableFile(name))
      return Error("exec: \"" + name + "\": not an executable file", "NotFound");
    return name;
  }
  std::vector<std::string> exts = {""};
  if (flavour == Flavour::kWindows) {
    std::string pathext = env.Get("PATHEXT");
    exts = Split(pathext.empty() ? ".com;.exe;.bat;.cmd" : pathext, ';');
  }
  for (const auto& dir : Split(env.Get("PATH"), flavour == Flavour::kWindows ? ';' : ':')) {
    if (dir.empty()) continue;  // an empty entry would mean the current directory
    for (const auto& ext : exts) {
      std::string candidate = JoinPath(dir, name + ext, flavour);
      if (flavour == Flavour::kWindows ? FileExists(candidate) : IsExecutableFile(candidate))
        return candidate;
    }
  }
  return Error("exec: \"" + name + "\": executable file not found in $PATH", "NotFound");
}

Result<ProcessResult> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 bool collect_stderr) {
  int out_pipe[2], err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return Error(std::string("pipe: ") + std::strerror(errno));
  if (collect_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return Error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (collect_stderr)
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  if (collect_stderr) ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    if (collect_stderr) ::close(err_pipe[0]);
    return Error("fork/exec " + program + ": " + std::strerror(rc), "StartFailed");
  }

  ProcessResult result;
  std::vector<pollfd> fds = {{out_pipe[0], POLLIN, 0}};
  if (collect_stderr) fds.push_back({err_pipe[0], POLLIN, 0});
  size_t open_count = fds.size();
  char buf[65536];
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace sdk::platform
