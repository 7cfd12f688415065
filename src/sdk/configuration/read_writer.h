// The host configuration reader. The file is loaded on the first access and
// never again; each setter writes the file at once. Failures to load or write
// go to the error handler given at creation (the plugin's handler ends the
// process with "configuration error: " and the message).
//
// A config.json that exists but cannot be parsed is reported through the
// handler with a message naming the file and the cause, and is never written:
// it holds the user's login, and the host CLI may still read it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sdk/configuration/cf_config.h"
#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/lazy_record.h"
#include "sdk/configuration/zp_config_data.h"

namespace sdk::configuration {

// What a token exchange gives back: the token text ("<type> <access token>")
// and the refresh token, empty when the identity service sent none.
struct RenewedTokens {
  std::string token;
  std::string refresh_token;
};
using TokenExchange = std::function<Result<RenewedTokens>(const std::string& refresh_token)>;

class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual configuration::Account CurrentAccount() = 0;
  virtual std::string Locale() = 0;
  virtual std::string Trace() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string SDKVersion() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  // The companion Cloud Foundry reader (same error handler).
  virtual CFReadWriter& CFConfig() = 0;

  // Store the text and write the file: only this member changes, every other
  // member is written back as the file holds it now, members sorted by name.
  virtual void SetIAMToken(const std::string& token) = 0;
  virtual void SetIAMRefreshToken(const std::string& token) = 0;

  // Renews the login in one step, so that a spent refresh token is never all
  // the file holds: takes the file's lock, makes sure the file can be
  // replaced, hands the refresh token the file holds now to `exchange`, and
  // writes both tokens in one replace (the old refresh token stays when the
  // answer has none). Only these two members change; every other member is
  // as the file holds it at that moment. File errors go to the error handler
  // and are returned; the exchange's errors are only returned, and then
  // nothing is written. Returns the new token text.
  virtual Result<std::string> RenewTokens(const TokenExchange& exchange) = 0;
};

// A reader of ConfigFilePath() and CFConfigFilePath() for the process's
// environment. Reads nothing yet.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler handler);
std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(DiskPersistor cf_persistor,
                                                       DiskPersistor persistor,
                                                       ErrorHandler handler);

}  // namespace sdk::configuration
