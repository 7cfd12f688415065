// File-system operations the program needs, with errors as values. Writes of
// files that hold user data go through WriteFileAtomic: the bytes are written to
// a temporary file beside the target, flushed, and renamed over it, so a crash
// never leaves a truncated file behind.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"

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

}  // namespace sdk::platform
