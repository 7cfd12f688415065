// The instance helper: the service calls every instance command shares (the
// paged instance listing, the backend details of one server, the tags of one
// resource) and the JSON printer. The session holds one; every call takes the
// session it works for.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "plugin/models/instance.h"
#include "plugin/models/vserver_details.h"
#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest {

class Session;

class Helper {
 public:
  virtual ~Helper() = default;
  // Every instance of the service in the current account, all pages in the
  // order received. With `ahead` above 0, the details and tags of the first
  // `ahead` instances (all, when there are fewer) are announced
  // (PrefetchDetailsAndTags) as soon as their page arrives, so that they load
  // while further pages do.
  virtual sdk::Result<std::vector<models::Instance>> GetResources(Session& session,
                                                                  std::size_t ahead = 0) = 0;
  // Announces the details and tags requests of the CRN to the session's
  // client; GetVServerDetails and GetTagsForResource then find them on the way.
  virtual void PrefetchDetailsAndTags(Session& session, const std::string& crn) = 0;
  // The tag names attached to the CRN, in the order received.
  virtual sdk::Result<std::vector<std::string>> GetTagsForResource(Session& session,
                                                                   const std::string& crn) = 0;
  // The backend record of one instance. When the backend refused with a
  // message, an error whose text is that message and whose kind tells the
  // two that still let the instance be shown (kFreePlanExpired,
  // kConcurrencyError).
  virtual sdk::Result<models::VServerDetails> GetVServerDetails(Session& session,
                                                                const std::string& crn) = 0;
  // Writes the value as indented JSON to the UI's writer.
  virtual sdk::Status PrintJSON(Session& session, const sdk::json::Json& data) = 0;
};

std::unique_ptr<Helper> NewHelper();

}  // namespace krest
