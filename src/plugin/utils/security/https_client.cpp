/*
 * Builds the backend client and the settings it depends on. The constructor wraps the default or a
 * parallel transport in trace logging, unless a transport is given. Do and Prefetch pass a request
 * on only when its URL is https, and Do writes trace lines before and after each call. MaxParallel
 * checks the parallelism limit taken from the environment. ConfigureBackends writes the service
 * URLs, the notary URL and the registry port into the plugin configuration, picking test or
 * production values by looking at the API endpoint.
 */
#include "plugin/utils/security/https_client.h"

#include "krest/settings.h"
#include "sdk/base/format.h"
#include "sdk/rest/curl_transport.h"
#include "sdk/rest/parallel_transport.h"
#include "sdk/rest/trace_transport.h"
#include "sdk/rest/url.h"

namespace krest {

namespace {

// One configuration key with its overriding environment variable and its built-in production and
// test values.
struct Endpoint {
  const char* key;
  const char* env;
  const char* production;
  const char* test;
};

// In the order they are written.
const Endpoint kServiceEndpoints[] = {
    {"broker_url", "KREST_BROKER_URL", settings::kProdBrokerUrl, settings::kTestBrokerUrl},
    {"res_crtl_url", "KREST_RES_CTRL_URL", settings::kProdResCtrlUrl, settings::kTestResCtrlUrl},
    {"catalog_url", "KREST_CATALOG_URL", settings::kProdCatalogUrl, settings::kTestCatalogUrl},
    {"tagging_url", "KREST_TAGGING_URL", settings::kProdTaggingUrl, settings::kTestTaggingUrl},
};

}  // namespace

namespace {

// A parallelism of 0 or 1 gives the default transport, so requests go one after another.
std::shared_ptr<sdk::rest::Transport> SendingTransport(std::size_t parallelism) {
  if (parallelism > 1) return std::make_shared<sdk::rest::ParallelTransport>(parallelism);
  return sdk::rest::DefaultTransport();
}

// False when the URL cannot be built or parsed, or when its scheme is not exactly "https"; when
// `why` is given it receives the reason.
bool IsHttps(const sdk::rest::Request& request, sdk::Status* why = nullptr) {
  auto url = request.BuildURL();
  if (!url.ok()) {
    if (why) *why = url.error();
    return false;
  }
  auto parsed = sdk::rest::ParseUrl(*url);
  if (!parsed.ok()) {
    if (why) *why = parsed.error();
    return false;
  }
  if (parsed->scheme == "https") return true;
  if (why) *why = sdk::Error("Unsupported scheme: " + parsed->scheme, "UnsupportedScheme");
  return false;
}

}  // namespace

sdk::Result<std::size_t> MaxParallel(const sdk::platform::Environment& env) {
  const std::string text = env.Get("KREST_MAX_PARALLEL");
  if (text.empty()) return kDefaultMaxParallel;
  std::size_t value = 0;
  // At most four characters are allowed, so `value` cannot overflow. For example, "08" gives 8,
  // while "0", "100" and " 8" are all refused. After the first non-digit, digits stop
  // accumulating, but the whole text is refused anyway.
  bool digits = text.size() <= 4;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!digits || value < 1 || value > kMaxParallelLimit) {
    return sdk::Error(sdk::Sprintf("KREST_MAX_PARALLEL must be a whole number from 1 to %v, not %q",
                                   kMaxParallelLimit, text),
                      "ConfigurationError");
  }
  return value;
}

// A parallelism of 0 is reported as 1. A transport that is given is used as it is, with no trace
// wrapping, and the parallelism is then only reported, not used for sending.
HTTPSClient::HTTPSClient(sdk::trace::Printer& logger,
                         std::shared_ptr<sdk::rest::Transport> transport, std::size_t parallelism)
    : clnt_(transport ? std::move(transport)
                      : sdk::rest::NewTraceLoggingTransport(SendingTransport(parallelism))),
      logger_(logger),
      parallelism_(parallelism == 0 ? 1 : parallelism) {}

void HTTPSClient::Prefetch(const sdk::rest::Request& request) {
  // A non-https request is silently dropped here, just as Do would refuse it.
  if (IsHttps(request)) clnt_.Prefetch(request);
}

sdk::rest::DoResult HTTPSClient::Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                                    sdk::rest::Holder* error) {
  logger_.Traceln("helpers: Call backend");
  // Only the URL is needed to check the scheme; building the whole request
  // here would consume its body streams before the REST client sends it.
  sdk::Status refused;
  // A refused request never reaches the transport; the caller gets no response, only the error.
  if (!IsHttps(request, &refused)) return {std::nullopt, *refused};

  auto result = clnt_.Do(request, success, error);
  if (result.error) logger_.Traceln(sdk::Sprintf("helpers: error returned: %v", *result.error));
  if (result.response) {
    logger_.Traceln(sdk::Sprintf("helpers: rc=%v", result.response->status));
  } else {
    logger_.Traceln("helpers: Response is empty");
  }
  return result;
}

sdk::Status HTTPSClient::ConfigureBackends(sdk::plugin::PluginContext& context,
                                           const sdk::platform::Environment& env) {
  // The client keeps a pointer to the context's configuration.
  config_ = &context.PluginConfig();
  // Test mode is chosen by a plain substring match on the API endpoint.
  bool test = context.APIEndpoint().find(settings::kTestDomain) != std::string::npos;
  auto value = [&](const char* variable, const char* built_in) {
    std::string v = env.Get(variable);
    return v.empty() ? std::string(built_in) : v;
  };

  // All four are attempted; the first failure is reported.
  sdk::Status first;
  for (const auto& e : kServiceEndpoints) {
    auto status = config_->Set(e.key, value(e.env, test ? e.test : e.production));
    // Only the first failure is kept, and later keys are still written.
    if (status && !first) first = status;
  }
  if (first) return first;
  // The notary URL and the port are written only when all four service keys succeeded; a notary
  // failure stops the function before the port is written.
  if (auto s = config_->Set("docker_notary_url",
                            value("KREST_DOCKER_NOTARY_URL", settings::kDockerNotaryUrl)))
    return s;
  // The port has no environment override.
  return config_->Set("arvreg_port", "4443");
}

}  // namespace krest
