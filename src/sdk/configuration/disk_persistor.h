// The file store behind the host and plugin configuration readers: loads a
// JSON file into a record and saves the record back. Saving goes through an
// atomic replace (temporary file, flush, rename) with mode 0600, because these
// files hold the user's login and a half-written one would lose it; a file
// others update too is saved through BeginUpdate (locked, merged).
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/platform/files.h"

namespace sdk::configuration {

// Error kind of content that exists but cannot be read as the record.
inline constexpr const char* kParseError = "ConfigParseError";

// Anything that turns itself into JSON bytes and back.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual Result<std::string> Marshal() const = 0;
  virtual Status Unmarshal(std::string_view bytes) = 0;
};

class DiskPersistor {
 public:
  explicit DiskPersistor(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  bool Exists() const;
  // Reads the file into `data`. A missing file (and its directory, mode 0700)
  // is created from what `data` holds, which then reflects the new file.
  // Access denied is returned as it is. Content that cannot be parsed is
  // returned as a kParseError naming the file, and the file is left alone:
  // whoever calls decides what becomes of it. Temporary files of runs that
  // were killed while saving are removed first.
  Status Load(DataInterface& data) const;
  Status Save(const DataInterface& data) const;
  // Locks the file for a read, merge and save; see platform::FileUpdate.
  Result<platform::FileUpdate> BeginUpdate() const;

 private:
  Status Read(DataInterface& data) const;

  std::string path_;
};

}  // namespace sdk::configuration
