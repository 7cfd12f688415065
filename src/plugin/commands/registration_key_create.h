// registration-key-create ID: makes a registration key pair with gpg and
// exports its parts as ID.public and ID.private in the current directory.
#pragma once

#include <memory>

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"
#include "plugin/utils/registration_helper.h"
#include "plugin/utils/registration_key.h"

namespace krest {

class RegistrationKeyCreate : public CommandBase {
 public:
  RegistrationKeyCreate() : CommandBase(RegistrationKeyCreateRow()) {}
  void Setup(Session& session) override;
  sdk::Status Run(const std::vector<std::string>& args) override;

 private:
  // From the pass-phrase file when one is given, else asked for.
  sdk::Result<std::string> readPassPhrase(const RegistrationKeyCreateOptions& options);

  std::unique_ptr<RegistrationHelper> helper_;
};

}  // namespace krest
