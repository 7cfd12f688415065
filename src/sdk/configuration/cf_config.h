// The older companion file of the Cloud Foundry command line, read for its
// API endpoint (member "Target") when the host configuration was last written
// by an old library. Its values count only for file format version 3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/lazy_record.h"

namespace sdk::configuration {

inline constexpr std::int64_t kCFConfigVersion = 3;

struct CFConfigData : DataInterface {
  std::int64_t ConfigVersion = kCFConfigVersion;
  std::string Target;

  Result<std::string> Marshal() const override;
  Status Unmarshal(std::string_view bytes) override;
};

class CFReadWriter {
 public:
  virtual ~CFReadWriter() = default;
  // The member "Target"; "" unless the file is of version 3.
  virtual std::string APIEndpoint() = 0;
};

std::unique_ptr<CFReadWriter> NewCFConfigFromPersistor(DiskPersistor persistor,
                                                       ErrorHandler handler);

}  // namespace sdk::configuration
