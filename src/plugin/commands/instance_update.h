// instance-update: sends new service parameters for an existing instance to
// the resource controller: a new image tag and, with it, optionally a new
// registration definition and environment settings. The update replaces the
// server's boot disk, so the user is warned and asked unless --force is
// given. Each request carries a random number; a controller that answers 200
// ("nothing to do") gets the same request once more with the number
// increased by one, which makes it a different request to the controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"
#include "plugin/models/instance.h"
#include "plugin/models/request_bodies.h"
#include "sdk/base/result.h"
#include "sdk/crn/crn.h"

namespace krest {

struct UpdateOptions {
  std::string Cmd;
  std::string Crn;
  std::string RegistrationDefinition;
  std::string RegistrationDefinitionPath;
  std::string ImageTag;
  std::vector<std::string> Environment;
  bool Force = false;
};

// Fills the buffer with random bytes as getrandom(2) does: the number of bytes
// written, or -1 with errno set.
using RandomSource = std::function<long(void* buffer, std::size_t length)>;

// The operating system's cryptographic source.
RandomSource SystemRandomSource();

// A number drawn uniformly from 0 to 99. A failing source is an error: there
// is no weaker source to fall back on.
sdk::Result<std::int64_t> DrawUpdateNumber(const RandomSource& source);

class UpdateInstance : public CommandBase {
 public:
  UpdateInstance() : CommandBase(UpdateInstanceRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;

 private:
  // What the controller answered to one PATCH that it accepted in some form.
  struct Answer {
    int status = 0;
    models::Instance instance;
  };

  sdk::Result<models::UpdateParameters> handleUserInputs(const UpdateOptions& opts);
  sdk::Status executeUpdate(const sdk::crn::CRN& crn, models::UpdateParameters params);
  sdk::Result<Answer> sendUpdate(const std::string& url, const models::UpdateParameters& params);
  void sayAccepted(const std::string& vsName, const std::string& crn);
};

}  // namespace krest
