/*
 * Runs a piece of work in a forked child and carries its Result back to the parent over a pipe;
 * the length-prefixed encoding used for that answer is defined here too. The child writes one
 * answer, a leading 'v' with the value or 'e' with an encoded error, and exits. The parent reads
 * until end of file, reaps the child and turns the answer back into a Result. On Windows, or where
 * pipe or fork fails, the work runs in the calling process.
 */
#include "sdk/platform/detached_work.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sdk/platform/unique_fd.h"
#endif

namespace sdk::platform {

// Each field is a 4-byte little-endian length followed by the bytes: "ab" becomes 02 00 00 00 'a'
// 'b'.
void AppendField(std::string& out, std::string_view field) {
  const uint32_t n = static_cast<uint32_t>(field.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
  out.append(field);
}

// On a short input, `in` may already have lost the length prefix when false comes back, so callers
// stop at the first false.
bool TakeField(std::string_view& in, std::string_view& field) {
  if (in.size() < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  if (in.size() < n) return false;
  field = in.substr(0, n);
  in.remove_prefix(n);
  return true;
}

// The code travels as decimal text, so all four fields share one wire form.
std::string EncodeError(const Error& error) {
  std::string out;
  AppendField(out, error.message());
  AppendField(out, error.kind());
  AppendField(out, std::to_string(error.code()));
  AppendField(out, error.detail());
  return out;
}

// Fields must come in the order EncodeError wrote them; bytes after the detail are ignored, and
// atoi reads a code field that is not a number as 0.
Error DecodeError(std::string_view data) {
  std::string_view message, kind, code, detail;
  if (!TakeField(data, message) || !TakeField(data, kind) || !TakeField(data, code) ||
      !TakeField(data, detail))
    return Error("a malformed error came back from the work process");
  Error error{std::string(message), std::string(kind), std::atoi(std::string(code).c_str())};
  if (!detail.empty()) error.WithDetail(std::string(detail));
  return error;
}

#ifdef _WIN32

Result<std::string> RunDetached(const std::function<Result<std::string>()>& work) { return work(); }

#else

namespace {

// The child's answer: "v" and the value, or "e" and an encoded error.
std::string Answer(const Result<std::string>& result) {
  std::string out;
  if (result.ok()) {
    out = "v";
    out += result.value();
  } else {
    out = "e";
    out += EncodeError(result.error());
  }
  return out;
}

void WriteAllIgnoringErrors(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the parent is gone: the work is done all the same
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

Result<std::string> RunDetached(const std::function<Result<std::string>()>& work) {
  int ends[2];
  // When no pipe can be made, the work still runs, here and without detachment.
  if (::pipe2(ends, O_CLOEXEC) != 0) return work();
  UniqueFd read_end(ends[0]), write_end(ends[1]);

  const pid_t pid = ::fork();
  if (pid < 0) return work();
  // setsid gives the child its own session. With SIGPIPE ignored, a write after the parent has
  // died returns an error instead of ending the child.
  if (pid == 0) {
    // Out of the process group and the terminal's reach; the signal mask
    // (with whatever the caller holds back) is inherited.
    ::setsid();
    ::signal(SIGPIPE, SIG_IGN);
    read_end.Reset();
    WriteAllIgnoringErrors(write_end.get(), Answer(work()));
    // No destructors, exit handlers or buffered output of the parent's.
    ::_exit(0);
  }

  // The parent closes its own write end before reading; while it held one, read would never see
  // end of file.
  write_end.Reset();
  std::string answer;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  // The child is reaped after end of file, which leaves no zombie and gives the status used in the
  // message below.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // An answer from the child always begins with 'v' or 'e', so an empty one means the child died
  // before writing, for instance from a signal.
  if (answer.empty()) {
    std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                          : "exit status " + std::to_string(WEXITSTATUS(status));
    return Error("the work process ended without an answer (" + how + ")");
  }
  // The answer "vok" returns "ok"; anything not starting with 'v' is decoded as an error.
  if (answer[0] == 'v') return answer.substr(1);
  return DecodeError(std::string_view(answer).substr(1));
}

#endif

}  // namespace sdk::platform
