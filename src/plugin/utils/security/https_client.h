// The plugin's backend client. It refuses every request whose URL is not
// https, sends the others through the REST client over the trace transport,
// and writes short trace lines about each call. It also decides, at every
// start-up, which service endpoints the commands use and stores them in the
// plugin configuration.
#pragma once

#include <cstddef>
#include <memory>

#include "plugin/utils/security/client.h"
#include "sdk/base/result.h"
#include "sdk/platform/env.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/client.h"
#include "sdk/trace/printer.h"

namespace krest {

// Requests per host in flight at once, from KREST_MAX_PARALLEL: unset or
// empty gives kDefaultMaxParallel; otherwise a whole number from 1 to
// kMaxParallelLimit, where 1 sends one request after another. Anything else
// is an error that names the variable and the value.
inline constexpr std::size_t kDefaultMaxParallel = 32;
inline constexpr std::size_t kMaxParallelLimit = 64;
sdk::Result<std::size_t> MaxParallel(const sdk::platform::Environment& env);

class HTTPSClient : public Client {
 public:
  // `logger` receives the trace lines and must outlive the client; the
  // requests go through `transport` (when null: the trace transport over the
  // default transport, or over a ParallelTransport when `parallelism` is more
  // than 1).
  explicit HTTPSClient(sdk::trace::Printer& logger,
                       std::shared_ptr<sdk::rest::Transport> transport = nullptr,
                       std::size_t parallelism = 1);

  sdk::rest::DoResult Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                         sdk::rest::Holder* error) override;
  // Only https requests are announced, as only they are sent.
  void Prefetch(const sdk::rest::Request& request) override;
  std::size_t Parallelism() const override { return parallelism_; }

  // Writes the endpoint keys into the context's plugin configuration: the test
  // set when the API endpoint contains the test domain, the production set
  // otherwise; a KREST_*_URL variable that is set and not empty replaces the
  // built-in value of its key.
  sdk::Status ConfigureBackends(
      sdk::plugin::PluginContext& context,
      const sdk::platform::Environment& env = sdk::platform::ProcessEnv());

 private:
  sdk::rest::Client clnt_;
  sdk::trace::Printer& logger_;
  std::size_t parallelism_;
  sdk::plugin::PluginConfig* config_ = nullptr;
};

}  // namespace krest
