// File-system operations the program needs, with errors as values. Writes of
// files that hold user data go through WriteFileAtomic: the bytes are written to
// a temporary file beside the target, flushed, and renamed over it, so a crash
// never leaves a truncated file behind.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/platform/unique_fd.h"

namespace sdk::platform {

// Error kinds of file operations.
inline constexpr const char* kNotFound = "NotFound";
inline constexpr const char* kPermissionDenied = "PermissionDenied";
inline constexpr const char* kIsDirectory = "IsDirectory";
inline constexpr const char* kIoError = "IoError";

// True when the file system reports an entry (file or directory) at `path`.
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
Result<std::string> ReadFile(const std::string& path);
// Creates or replaces `path` atomically with permission bits `mode`.
Status WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode = 0600);
// Creates or truncates `path` in place (for files other programs may hold open).
Status WriteFile(const std::string& path, std::string_view data, unsigned mode);
// Creates `path` and all missing parents with `mode`.
Status MakeDirs(const std::string& path, unsigned mode = 0700);
std::string DirName(const std::string& path);

// Error kind of a file whose permission bits forbid writing it.
inline constexpr const char* kReadOnly = "ReadOnly";

// A read-modify-write of one file that other processes update too. Begin()
// takes an exclusive advisory lock (on `path`.lock beside the file, or on the
// file itself where no lock file can be made) and checks that the new content
// can be put in place before the caller commits to anything it cannot undo.
// A symbolic link is followed: its target is replaced, the link stays. The
// replacement keeps the file's owner and group and gets permission bits
// `mode`. A directory that cannot take a temporary file gets the content
// written in place, padded with blanks to the old length so that a kill
// mid-way leaves either the old or the new text.
class FileUpdate {
 public:
  static Result<FileUpdate> Begin(const std::string& path, unsigned mode = 0600);
  FileUpdate(FileUpdate&& other) noexcept;
  FileUpdate& operator=(FileUpdate&&) = delete;
  ~FileUpdate();

  // The file's content now (kNotFound when there is none).
  Result<std::string> Read() const;
  // Puts `data` in place; call once.
  Status Commit(std::string_view data);

 private:
  FileUpdate() = default;

  std::string target_;  // the file written (a link's target)
  std::string tmp_;     // empty when writing in place
  unsigned mode_ = 0600;
  bool exists_ = false;
  bool keep_owner_ = false;
  unsigned owner_ = 0, group_ = 0;
  UniqueFd lock_;
  UniqueFd tmp_fd_;
  UniqueFd in_place_fd_;
};

// Removes the temporary files that runs which no longer exist left beside
// `path` (they may hold a copy of its secrets).
void RemoveStaleTemporaries(const std::string& path);

}  // namespace sdk::platform
