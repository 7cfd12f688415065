/*
 * Implements the POSIX file operations: reading, plain and atomic writes, directory creation, and
 * FileUpdate, a locked read and replace of one file. FileUpdate::Begin resolves symbolic links to
 * the real target and checks that the file may be written. It then takes an exclusive flock on a
 * sibling .lock file and opens a temporary beside the target. Commit writes the temporary and
 * renames it over the target; where the directory refuses new files, it overwrites the target in
 * place. An uncommitted temporary is removed by the destructor, and RemoveStaleTemporaries clears
 * temporaries left by processes that have died.
 */
#include "sdk/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace sdk::platform {

namespace {

// ENOENT maps to kNotFound, EACCES or EPERM to kPermissionDenied, EISDIR to kIsDirectory, and
// anything else to kIoError; the raw errno is kept as the code.
Error ErrnoError(const std::string& op, const std::string& path, int err) {
  const char* kind = err == ENOENT                     ? kNotFound
                     : (err == EACCES || err == EPERM) ? kPermissionDenied
                     : err == EISDIR                   ? kIsDirectory
                                                       : kIoError;
  return Error(op + " " + path + ": " + std::strerror(err), kind, err);
}

// Closes its descriptor on destruction unless release() hands it over, which lets callers check
// the result of close themselves.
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

// Loops over short writes and retries EINTR; the error names `path`, not the descriptor.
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

std::string BaseName(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Names have the form path.tmp-PID-N with N below 1000000, for example "x.tmp-42-123" from pid 42;
// RemoveStaleTemporaries parses the pid out of this shape.
std::string TemporaryName(const std::string& path) {
  std::random_device rd;
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link, whether or not it exists).
Result<std::string> FollowLinks(std::string path) {
  // After 40 links the chain counts as a loop (ELOOP). A relative link is read against the
  // directory of the link: /a/b pointing to c gives /a/c.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A path that is missing, or that is not a link, comes back unchanged.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return ErrnoError("readlink", path, errno);
    link.resize(static_cast<size_t>(n));
    path = link.starts_with('/') ? link : DirName(path) + "/" + link;
  }
  return ErrnoError("open", path, ELOOP);
}

// These errors mean the directory refuses new entries; Begin falls back to the existing file only
// in these cases.
bool CannotCreateIn(int err) { return err == EACCES || err == EPERM || err == EROFS; }

Status FlockExclusive(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return ErrnoError("lock", path, errno);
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

// "x" gives ".", "/x" gives "/", and "/a/b" gives "/a".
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
  // A directory is refused before any read, with EISDIR as the cause; if fstat itself fails, the
  // read goes ahead.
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
  // close is checked because it can report a write error that was delayed until then.
  if (::close(fd.release()) != 0) return ErrnoError("close", path, errno);
  return Ok();
}

// Readers see either the old or the new content, because the new file is written beside the target
// and renamed over it. Errors name `path`, not the temporary, and any failure removes the
// temporary.
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  if (IsDirectory(path)) return ErrnoError("open", path, EISDIR);
  std::string tmp = TemporaryName(path);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return ErrnoError("open", path, errno);
  ::fchmod(fd.get(), mode);
  Status err = WriteAll(fd.get(), data, path);
  // After the first failure the later steps are skipped, but close still runs.
  if (!err && ::fsync(fd.get()) != 0) err = ErrnoError("sync", path, errno);
  if (::close(fd.release()) != 0 && !err) err = ErrnoError("close", path, errno);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = ErrnoError("rename", path, errno);
  if (err) ::unlink(tmp.c_str());
  return err;
}

// Each early return drops `u`, whose members close the lock and descriptors opened so far. Once
// the lock is taken, the update holds it until the FileUpdate is destroyed.
Result<FileUpdate> FileUpdate::Begin(const std::string& path, unsigned mode) {
  FileUpdate u;
  u.mode_ = mode;
  auto target = FollowLinks(path);
  if (!target) return target.error();
  u.target_ = std::move(target).value();
  const std::string& t = u.target_;

  struct stat st;
  // exists_ decides both the checks below and whether the in-place fallbacks are allowed.
  u.exists_ = ::stat(t.c_str(), &st) == 0;
  if (u.exists_) {
    if (S_ISDIR(st.st_mode)) return ErrnoError("open", path, EISDIR);
    // The owner's write bit is the user's word, even to root.
    if ((st.st_mode & S_IWUSR) == 0)
      return Error(path + " is read-only; not replacing it", kReadOnly, EACCES);
    // AT_EACCESS checks with the effective ids, the same ones the later opens use.
    if (::faccessat(AT_FDCWD, t.c_str(), W_OK, AT_EACCESS) != 0)
      return ErrnoError("open", path, errno);
    // Set when the file belongs to another user or group, so Commit can give the replacement back
    // to them.
    u.keep_owner_ = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    u.owner_ = st.st_uid;
    u.group_ = st.st_gid;
  }

  const std::string lock_path = t + ".lock";
  // The lock file lives beside the resolved target, so every path that leads to the same file
  // takes the same lock.
  u.lock_ = UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (u.lock_.valid()) {
    // Another user's runs must be able to take the lock after ours.
    if (u.keep_owner_ && ::fchown(u.lock_.get(), u.owner_, u.group_) != 0) {
      // Not ours to give away: the lock works for us all the same.
    }
  } else if (u.exists_ && CannotCreateIn(errno)) {
    // The file keeps its inode when written in place, so it can be the lock.
    u.lock_ = UniqueFd(::open(t.c_str(), O_RDONLY | O_CLOEXEC));
  }
  // errno still holds the error of the last open that failed, whether it was the lock file's or
  // the target's.
  if (!u.lock_.valid()) return ErrnoError("open", lock_path, errno);
  // Blocks until every other updater has released the lock.
  if (auto err = FlockExclusive(u.lock_.get(), lock_path)) return *err;

  std::string tmp = TemporaryName(t);
  // The temporary starts at 0600; Commit sets the final owner and mode before the rename.
  u.tmp_fd_ = UniqueFd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (u.tmp_fd_.valid()) {
    u.tmp_ = std::move(tmp);
    return u;
  }
  const int err = errno;
  // Writing in place is allowed only for an existing file in a directory that refuses new entries;
  // any other failure is an error.
  if (!u.exists_ || !CannotCreateIn(err)) return ErrnoError("open", tmp, err);
  u.in_place_fd_ = UniqueFd(::open(t.c_str(), O_WRONLY | O_CLOEXEC));
  if (!u.in_place_fd_.valid()) return ErrnoError("open", path, errno);
  return u;
}

// tmp_ is exchanged out, so the moved-from object's destructor cannot unlink the temporary that
// now belongs to this one.
FileUpdate::FileUpdate(FileUpdate&& other) noexcept
    : target_(std::move(other.target_)),
      tmp_(std::exchange(other.tmp_, {})),
      mode_(other.mode_),
      exists_(other.exists_),
      keep_owner_(other.keep_owner_),
      owner_(other.owner_),
      group_(other.group_),
      lock_(std::move(other.lock_)),
      tmp_fd_(std::move(other.tmp_fd_)),
      in_place_fd_(std::move(other.in_place_fd_)) {}

FileUpdate::~FileUpdate() {
  // tmp_ is empty after a successful rename, so only an uncommitted temporary is removed.
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

Result<std::string> FileUpdate::Read() const { return ReadFile(target_); }

Status FileUpdate::Commit(std::string_view data) {
  if (in_place_fd_.valid()) {
    const int fd = in_place_fd_.get();
    struct stat st;
    if (::fstat(fd, &st) != 0) return ErrnoError("stat", target_, errno);
    // Padding to the old size lets the single write cover the whole old content: with 10 bytes old
    // and 6 new, 6 bytes plus 4 spaces are written, then ftruncate cuts the file to 6.
    std::string padded(data);
    if (padded.size() < static_cast<size_t>(st.st_size))
      padded.append(static_cast<size_t>(st.st_size) - padded.size(), ' ');
    // One write from the start: the old text or the new one, never a mix
    // that ends mid-member.
    if (::lseek(fd, 0, SEEK_SET) != 0) return ErrnoError("seek", target_, errno);
    if (auto err = WriteAll(fd, padded, target_)) return err;
    if (::fsync(fd) != 0) return ErrnoError("sync", target_, errno);
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
      return ErrnoError("truncate", target_, errno);
    return Ok();
  }
  const int fd = tmp_fd_.get();
  if (auto err = WriteAll(fd, data, target_)) return err;
  // A chown failure counts only for root; any other user keeps the replacement under its own ids.
  if (keep_owner_ && ::fchown(fd, owner_, group_) != 0 && ::geteuid() == 0)
    return ErrnoError("chown", target_, errno);
  if (::fchmod(fd, mode_) != 0) return ErrnoError("chmod", target_, errno);
  if (::fsync(fd) != 0) return ErrnoError("sync", target_, errno);
  // The descriptor is closed before the rename, so a close error stops the replacement.
  if (::close(tmp_fd_.Release()) != 0) return ErrnoError("close", target_, errno);
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return ErrnoError("rename", target_, errno);
  // Cleared once the rename is done, so the destructor leaves the new file alone.
  tmp_.clear();
  // Syncing the directory makes the rename durable; a failure here is ignored, because the file is
  // already in place.
  UniqueFd dir(::open(DirName(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return Ok();
}

// A missing lock file lets the cleanup go ahead. A lock taken here is released when `lock` closes
// at return.
void RemoveStaleTemporaries(const std::string& path) {
  auto target = FollowLinks(path);
  if (!target) return;
  // A temporary of an update in progress may outlive the process named in
  // it (a detached process finishes the update of one that was killed); it
  // is stale only when nobody holds the update lock.
  UniqueFd lock(::open((*target + ".lock").c_str(), O_RDONLY | O_CLOEXEC));
  if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;
  const std::string dir_path = DirName(*target);
  const std::string prefix = BaseName(*target) + ".tmp-";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_path.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // Only names with a positive pid followed by '-' qualify: "x.tmp-42-7" gives pid 42 and goes
    // on, while "x.tmp-42" and "x.tmp-abc" are skipped.
    if (ec != std::errc() || end == rest.data() + rest.size() || *end != '-' || pid <= 0) continue;
    // Signal 0 only probes. Success, or any error other than ESRCH such as EPERM, means the
    // process may be alive, so its file stays.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir_path + "/" + std::string(name)).c_str());
  }
}

// Parents are made first, by recursion that stops at ".", "/" or a directory that already exists;
// EEXIST is accepted, so a directory created by another process in between is not an error.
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
