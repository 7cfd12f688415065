/*
 * Finds and runs child programs without a shell. FindExecutable turns a name into a path by
 * searching PATH, and ProcessRunner::Run chains that lookup into RunProcess. RunProcess wires the
 * child's descriptors through posix_spawn file actions, builds its argv and environment, and then
 * polls one loop that reads the output pipe and writes the input pipe until both are closed. It
 * then reaps the child through the Child guard. The guards in the anonymous namespace (Child,
 * SigpipeBlock, UniqueFd) release their resources in reverse declaration order, so their order in
 * RunProcess matters.
 */
#include "sdk/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "sdk/platform/files.h"
#include "sdk/platform/unique_fd.h"

extern char** environ;

namespace sdk::platform {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Splits on every separator and keeps empty parts: "a::b" gives "a", "", "b", and "" gives a
// single empty part. The last part is taken with pos at npos, which makes substr run to the end.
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

// Keeps the errno value as the error's code next to the readable text.
Error ErrnoError(const std::string& op, int err) {
  return Error(op + ": " + std::strerror(err), "", err);
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> MakePipe() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child; only the copies that dup2 places on 0, 1 or 2
  // survive exec, because dup2 clears that flag on the new descriptor.
  if (::pipe2(fds, O_CLOEXEC) != 0) return ErrnoError("pipe", errno);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// This process's environment with the overrides applied, kept alive for
// posix_spawn.
class ChildEnvironment {
 public:
  // An override matches a variable by its exact name. A set value replaces the inherited entry,
  // and an empty optional drops it.
  explicit ChildEnvironment(const std::map<std::string, std::optional<std::string>>& overrides) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      // An entry without '=' makes find return npos, so the whole entry counts as the name.
      std::string name(entry.substr(0, entry.find('=')));
      if (overrides.count(name) == 0) entries_.emplace_back(entry);
    }
    for (const auto& [name, value] : overrides) {
      if (value) entries_.push_back(name + "=" + *value);
    }
    // The pointers are taken only after every string is in place, because growing entries_ can
    // move the strings' characters and would leave earlier data() pointers dangling.
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// A started child that is waited for on every way out, so none is left as a
// zombie. Pipe ends to it must be closed before it is waited for, or a child
// blocked on a full pipe would never end: declare them after this guard.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) Wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int Wait() {
    int status = 0;
    // Retries when a signal interrupts waitpid, so the child is always reaped. Setting pid_ to -1
    // stops the destructor from waiting a second time.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// Writing to a child that has closed its standard input must fail with EPIPE
// instead of killing this process. SIGPIPE is blocked for the calling thread
// while the guard lives; one raised meanwhile is taken off the pending set so
// it does not arrive when the block ends.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending before the guard belongs to someone else and is left
    // alone in the destructor.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait = {0, 0};
      // With a zero timeout, sigtimedwait only takes the pending SIGPIPE off the set, without
      // blocking, before the old mask is restored.
      while (sigtimedwait(&pipe_set_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_set_;
  sigset_t old_mask_;
  bool was_pending_ = false;
};

}  // namespace

std::string ProcessResult::Describe() const {
  if (signal != 0) return "signal: " + std::to_string(signal);
  return "exit status " + std::to_string(exit_status);
}

Result<std::string> FindExecutable(const std::string& name, const Environment& env,
                                   Flavour flavour) {
  char sep = PathSeparator(flavour);
  // A name that holds either the flavour's separator or a slash skips the PATH search. Only the
  // POSIX flavour checks that it is an executable regular file.
  if (name.find(sep) != std::string::npos || name.find('/') != std::string::npos) {
    if (flavour == Flavour::kPosix && !IsExecutableFile(name))
      return Error("exec: \"" + name + "\": not an executable file", "NotFound");
    return name;
  }
  std::vector<std::string> exts = {""};
  if (flavour == Flavour::kWindows) {
    std::string pathext = env.Get("PATHEXT");
    // Without PATHEXT, "git" is tried as git.com, git.exe, git.bat and then git.cmd in each
    // directory before the next directory is searched.
    exts = Split(pathext.empty() ? ".com;.exe;.bat;.cmd" : pathext, ';');
  }
  for (const auto& dir : Split(env.Get("PATH"), flavour == Flavour::kWindows ? ';' : ':')) {
    if (dir.empty()) continue;  // an empty entry would mean the current directory
    for (const auto& ext : exts) {
      std::string candidate = JoinPath(dir, name + ext, flavour);
      // On Windows, the candidate only has to exist, since there is no execute bit to test.
      if (flavour == Flavour::kWindows ? FileExists(candidate) : IsExecutableFile(candidate))
        return candidate;
    }
  }
  return Error("exec: \"" + name + "\": executable file not found in $PATH", "NotFound");
}

Result<ProcessResult> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 const ProcessOptions& options) {
  auto out_pipe = MakePipe();
  if (!out_pipe.ok()) return out_pipe.error();
  std::optional<Pipe> in_pipe;
  if (options.input) {
    auto made = MakePipe();
    if (!made.ok()) return made.error();
    in_pipe = std::move(made.value());
    // Non-blocking, so a write of input larger than the pipe can hold returns a partial count
    // instead of stalling the loop while the child's output goes unread.
    if (::fcntl(in_pipe->write.get(), F_SETFL, O_NONBLOCK) != 0) return ErrnoError("fcntl", errno);
  }

  SpawnActions actions;
  if (in_pipe)
    posix_spawn_file_actions_adddup2(actions.get(), in_pipe->read.get(), 0);
  else
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out_pipe->write.get(), 1);
  if (options.merge_stderr)
    posix_spawn_file_actions_adddup2(actions.get(), out_pipe->write.get(), 2);
  else
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  if (!options.dir.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), options.dir.c_str());

  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildEnvironment envp(options.env);

  pid_t pid = 0;
  // posix_spawn reports failure through its return value, not through errno, so rc is what goes
  // into the message.
  int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.get());
  if (rc != 0) return Error("fork/exec " + program + ": " + std::strerror(rc), kStartFailed, rc);
  // Declared before the pipe ends, so on every early return the ends close first and the wait
  // cannot hang on a child that is blocked writing.
  Child child(pid);
  // Only the child keeps its ends, so the output ends when the child (and
  // anything it started) stops writing.
  UniqueFd out = std::move(out_pipe->read);
  // The parent's copy of the write end must be closed, or read would never see end-of-file.
  out_pipe->write.Reset();
  UniqueFd in;
  if (in_pipe) {
    in = std::move(in_pipe->write);
    in_pipe->read.Reset();
  }

  SigpipeBlock sigpipe_block;
  std::string_view pending_input = options.input ? std::string_view(*options.input) : "";
  // Empty input closes the pipe at once, so the child reads end-of-file straight away.
  if (in.valid() && pending_input.empty()) in.Reset();
  ProcessResult result;
  char buf[65536];
  while (out.valid() || in.valid()) {
    std::vector<pollfd> fds;
    if (out.valid()) fds.push_back({out.get(), POLLIN, 0});
    if (in.valid()) fds.push_back({in.get(), POLLOUT, 0});
    // Waits with no timeout; an interrupted poll simply runs the loop again.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("poll", errno);
    }
    for (const pollfd& p : fds) {
      // A hang-up also shows in revents, so the read after it returns 0 and closes out.
      if (p.revents == 0) continue;
      if (p.fd == out.get()) {
        ssize_t n = ::read(out.get(), buf, sizeof buf);
        if (n > 0) {
          result.out.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
          out.Reset();
        } else if (errno != EINTR && errno != EAGAIN) {
          return ErrnoError("read", errno);
        }
      } else {
        ssize_t n = ::write(in.get(), pending_input.data(), pending_input.size());
        if (n >= 0) {
          pending_input.remove_prefix(static_cast<size_t>(n));
          if (pending_input.empty()) in.Reset();
        } else if (errno == EPIPE) {
          // The child reads no more; what it did not take is its choice.
          in.Reset();
        } else if (errno != EINTR && errno != EAGAIN) {
          return ErrnoError("write", errno);
        }
      }
    }
  }
  // Reached only once the output has hit end-of-file and the input is finished or refused.
  int status = child.Wait();
  if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    // This follows the shell's convention: a child killed by signal 9 reports exit status 137.
    result.exit_status = 128 + result.signal;
  } else {
    result.exit_status = WEXITSTATUS(status);
  }
  return result;
}

ProcessRunner::ProcessRunner(const Environment& env, Flavour flavour)
    : env_(env), flavour_(flavour) {}

Result<ProcessResult> ProcessRunner::Run(const std::string& name,
                                         const std::vector<std::string>& args,
                                         const ProcessOptions& options) {
  // A lookup failure comes back as the NotFound error, and nothing is started.
  auto program = FindExecutable(name, env_, flavour_);
  if (!program.ok()) return program.error();
  return RunProcess(*program, args, options);
}

}  // namespace sdk::platform
