#include "sdk/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace sdk::platform {

namespace {

Error ErrnoError(const std::string& op, const std::string& path, int err) {
  const char* kind = err == ENOENT                     ? kNotFound
                     : (err == EACCES || err == EPERM) ? kPermissionDenied
                     : err == EISDIR                   ? kIsDirectory
                                                       : kIoError;
  return Error(op + " " + path + ": " + std::strerror(err), kind, err);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

Status WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DirName(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

Result<std::string> ReadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoError("open", path, errno);
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return ErrnoError("read", path, EISDIR);
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("read", path, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Status WriteFile(const std::string& path, std::string_view data, unsigned mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return ErrnoError("open", path, errno);
  if (auto err = WriteAll(fd.get(), data, path)) return err;
  if (::close(fd.release()) != 0) return ErrnoError("close", path, errno);
  return Ok();
}

Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  if (IsDirectory(path)) return ErrnoError("open", path, EISDIR);
  std::random_device rd;
  std::string tmp =
      path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return ErrnoError("open", path, errno);
  ::fchmod(fd.get(), mode);
  Status err = WriteAll(fd.get(), data, path);
  if (!err && ::fsync(fd.get()) != 0) err = ErrnoError("sync", path, errno);
  if (::close(fd.release()) != 0 && !err) err = ErrnoError("close", path, errno);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = ErrnoError("rename", path, errno);
  if (err) ::unlink(tmp.c_str());
  return err;
}

Status MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty() || IsDirectory(path)) return Ok();
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return ErrnoError("mkdir", path, errno);
  return Ok();
}

}  // namespace sdk::platform
