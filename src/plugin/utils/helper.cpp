/*
 * Implements the instance helper over the session's client and endpoints. GetResources walks the
 * paged resource-instance listing under the resource-controller endpoint and announces details and
 * tags requests for the first instances as they arrive. GetVServerDetails and GetTagsForResource
 * later send the same requests, built by DetailsRequest and TagsRequest, to the broker and tagging
 * endpoints. Both turn a service refusal with an empty message into an empty result. The listing
 * guards against endless paging by remembering digests of page URLs and capping the page count.
 */
#include "plugin/utils/helper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "plugin/models/constants.h"
#include "plugin/session.h"
#include "plugin/utils/backend_call.h"
#include "plugin/utils/print_json.h"
#include "sdk/base/format.h"
#include "sdk/rest/errors.h"
#include "sdk/rest/request.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

// Far above any account: a hundred instances a page.
constexpr std::size_t kMaxListingPages = 10000;

// Returns the SHA-256 of the text as raw bytes, 32 of them. If hashing fails, the text itself
// becomes the key, which still detects repeats, just without shortening.
std::string Digest(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return text;
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// "1.234ms" or "2.5s": enough to compare runs in a trace.
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed) {
  // For example, 1.234 ms prints as "1.234ms", and 2500 ms crosses the threshold and prints as
  // "2.5s".
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  if (ms >= 1000) return sdk::Sprintf("%vs", ms / 1000);
  return sdk::Sprintf("%vms", ms);
}

// The requests of GetVServerDetails and GetTagsForResource, built in one
// place so that announced requests equal the ones sent.
sdk::rest::Request DetailsRequest(const std::string& endpoint, const std::string& crn) {
  auto request = sdk::rest::GetRequest(endpoint + "/api/v2/dashboard");
  request.Query("name", crn);
  return request;
}

sdk::rest::Request TagsRequest(const std::string& endpoint, const std::string& crn) {
  auto request = sdk::rest::GetRequest(endpoint + "/v3/tags");
  request.Query("attached_to", crn);
  return request;
}

// The Helper NewHelper returns. It has no fields, so all per-run data comes from the Session
// passed to each call.
class helpers : public Helper {
 public:
  sdk::Result<std::vector<models::Instance>> GetResources(Session& session,
                                                          std::size_t ahead) override;
  void PrefetchDetailsAndTags(Session& session, const std::string& crn) override;
  sdk::Result<std::vector<std::string>> GetTagsForResource(Session& session,
                                                           const std::string& crn) override;
  sdk::Result<models::VServerDetails> GetVServerDetails(Session& session,
                                                        const std::string& crn) override;
  sdk::Status PrintJSON(Session& session, const sdk::json::Json& data) override {
    return krest::PrintJSON(data, session.ui(), session.logger(), session.tr());
  }
};

void helpers::PrefetchDetailsAndTags(Session& session, const std::string& crn) {
  // An endpoint that cannot be read sends nothing; the call itself reports it.
  if (const auto& broker = session.Endpoint(endpoint::kBroker); !broker.error)
    PrefetchBackend(session, DetailsRequest(broker.value, crn));
  if (const auto& tagging = session.Endpoint(endpoint::kTagging); !tagging.error)
    PrefetchBackend(session, TagsRequest(tagging.value, crn));
}

sdk::Result<std::vector<models::Instance>> helpers::GetResources(Session& session,
                                                                 std::size_t ahead) {
  sdk::trace::Printer& logger = session.logger();
  logger.Traceln("Determine num of krest instances ");
  // A failed endpoint read stops the listing before any request, wrapped in getRCUrlFailed.
  const auto& endpoint = session.Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(session.tr().TrP("getRCUrlFailed", *endpoint.error));

  const auto start = std::chrono::steady_clock::now();
  std::vector<models::Instance> instances;
  std::size_t announced = 0;
  // The first page filters by the service's catalog ID and the instance type. Later pages join the
  // same endpoint with the server's NextURL.
  std::string url = endpoint.value +
                    "/v2/resource_instances?resource_id=" + models::kServiceCatalogID +
                    "&type=service_instance";
  // A listing whose next page is one already read would never end. The
  // URLs come from the server and may be long, so only their digests are kept.
  std::set<std::string> requested;
  for (bool first_page = true;; first_page = false) {
    // insert reports false when the digest is already known, so a repeated page fails before it is
    // requested again.
    if (!requested.insert(Digest(url)).second) {
      return sdk::Error(
          session.tr().TrP("getInstancesFailedWith",
                           "the listing repeats a page: " + sdk::rest::BodyForMessage(url)));
    }
    // Checked after insert, so 10000 distinct pages are allowed and the listing fails when about
    // to request page 10001.
    if (requested.size() > kMaxListingPages) {
      return sdk::Error(
          session.tr().TrP("getInstancesFailedWith",
                           sdk::Sprintf("the listing has more than %v pages", kMaxListingPages)));
    }
    if (!first_page) logger.Tracef("request next page: %v", url);
    // With a void error record, a failing page comes back as the REST client's error carrying the
    // status and the raw body.
    auto page = CallBackend<models::Instances, void>(session, sdk::rest::GetRequest(url));
    // A failed page drops the pages read before it.
    if (!page.ok()) return sdk::Error(session.tr().TrP("getInstancesFailedWith", page.error()));
    logger.Tracef("rows_count: %v ; next_url: %v", page->Rows, page->NextURL);
    for (models::Instance& instance : page->Resources) instances.push_back(std::move(instance));
    if (first_page && page->Rows == 0) logger.Traceln("No instances yet");
    // The first instances' details start loading while further pages do.
    for (; announced < std::min(ahead, instances.size()); ++announced)
      PrefetchDetailsAndTags(session, instances[announced].Crn);
    // An empty NextURL ends the listing. An empty first page with no next URL returns an empty
    // vector, not an error.
    if (page->NextURL.empty()) break;
    url = endpoint.value + page->NextURL;
  }
  logger.Tracef("#krest instances: %v, duration: %v", instances.size(),
                FormatElapsed(std::chrono::steady_clock::now() - start));
  return instances;
}

sdk::Result<std::vector<std::string>> helpers::GetTagsForResource(Session& session,
                                                                  const std::string& crn) {
  const auto& endpoint = session.Endpoint(endpoint::kTagging);
  // Here the endpoint's error is returned untranslated, unlike in GetResources.
  if (endpoint.error) return *endpoint.error;

  auto tags = CallBackend<models::TagsResponse, models::ErrorsResponse>(
      session, TagsRequest(endpoint.value, crn));
  if (!tags.ok()) {
    // A refusal without an error record lists no tags.
    if (tags.error().Is(kServiceError) && tags.error().message().empty()) {
      return std::vector<std::string>();
    }
    return tags.error();
  }
  std::vector<std::string> names;
  names.reserve(tags->Tags.size());
  for (const models::TagItem& item : tags->Tags) names.push_back(item.TagName);
  return names;
}

sdk::Result<models::VServerDetails> helpers::GetVServerDetails(Session& session,
                                                               const std::string& crn) {
  const auto& endpoint = session.Endpoint(endpoint::kBroker);
  if (endpoint.error) {
    // Of the helper's calls, only this one prints the endpoint failure to the UI before returning
    // it.
    session.ui().Failed("Getting broker_url from config failed with: %s \n",
                        endpoint.error->message());
    return *endpoint.error;
  }

  // Uses the default ErrResponse record, so a refusal's message becomes the error text, and
  // FreePlanExpired or ConcurrencyError becomes its kind.
  auto details = CallBackend<models::VServerDetails>(session, DetailsRequest(endpoint.value, crn));
  // A refusal without a message leaves the details empty: the views then
  // show "not available".
  if (!details.ok() && details.error().Is(kServiceError) && details.error().message().empty()) {
    return models::VServerDetails{};
  }
  return details;
}

}  // namespace

// Each call makes a fresh helper.
std::unique_ptr<Helper> NewHelper() { return std::make_unique<helpers>(); }

}  // namespace krest
