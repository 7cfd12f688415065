#include "sdk/configuration/disk_persistor.h"

#include "sdk/platform/files.h"

namespace sdk::configuration {

bool DiskPersistor::Exists() const { return platform::FileExists(path_); }

Status DiskPersistor::Read(DataInterface& data) const {
  if (auto err = platform::MakeDirs(platform::DirName(path_), 0700)) return err;
  auto bytes = platform::ReadFile(path_);
  if (!bytes) return bytes.error();
  if (auto err = data.Unmarshal(*bytes))
    return Error("cannot parse " + path_ + ": " + err->message(), kParseError);
  return Ok();
}

Status DiskPersistor::Load(DataInterface& data) const {
  platform::RemoveStaleTemporaries(path_);
  Status err = Read(data);
  if (!err || err->Is(platform::kPermissionDenied) || err->Is(kParseError)) return err;
  // Missing or otherwise unreadable: write what we hold; for a path that names
  // a directory this fails, and that failure is the answer.
  auto bytes = data.Marshal();
  if (!bytes) return bytes.error();
  if (auto werr = platform::WriteFileAtomic(path_, *bytes, 0600)) return werr;
  // Keep the record in step with what the file now holds.
  return data.Unmarshal(*bytes);
}

Status DiskPersistor::Save(const DataInterface& data) const {
  auto bytes = data.Marshal();
  if (!bytes) return bytes.error();
  return platform::WriteFileAtomic(path_, *bytes, 0600);
}

Result<platform::FileUpdate> DiskPersistor::BeginUpdate() const {
  return platform::FileUpdate::Begin(path_, 0600);
}

}  // namespace sdk::configuration
