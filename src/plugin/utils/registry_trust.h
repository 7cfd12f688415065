// Reading which key signed an image from its registry's trust service. The
// root metadata of a repository's trust collection names the root key IDs and
// holds the public part of each key. The trust service asks for a token with a
// Bearer challenge; the token service named there is asked for one (with
// Basic credentials when the user has them), and the metadata is fetched
// again with it.
//
// Docker Hub repositories use the trust server of the `docker_notary_url`
// setting and send no credentials on the first request; repositories of the
// platform's container registry reach its trust service at the registry host
// and the `arvreg_port` setting, with the session's IAM token.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/utils/registration_helper.h"
#include "plugin/utils/security/client.h"
#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/http.h"
#include "sdk/trace/printer.h"

namespace krest {

class Session;

struct RootKey {
  std::string Private;
  std::string Public;  // Base64
};

// The members of the root metadata that are used.
struct RootJSONResponse {
  std::map<std::string, RootKey> Keys;  // "signed" -> "keys"
  std::vector<std::string> RootKeyIDs;  // "signed" -> "roles" -> "root" -> "keyids"
};

sdk::Status FromJson(const sdk::json::Json& value, RootJSONResponse& out);
sdk::Value ToValue(const RootJSONResponse& root);

struct NotaryChallenge {
  std::string realm, service, scope;
};

// The realm, service and scope of the response's WWW-Authenticate challenge;
// `invalidHeader` when one of them is missing.
sdk::Result<NotaryChallenge> GetNotaryRealmServiceAndScope(const sdk::rest::Response& response,
                                                           const Translator& tr,
                                                           sdk::trace::Printer& logger);

// The trust data of `repo_name`. `user_name` and `password` go to the token
// service only when both are non-empty.
sdk::Result<RootJSONResponse> GetRegistryRootJSON(const std::string& repo_name,
                                                  const std::string& user_name,
                                                  const std::string& password, Session& session,
                                                  const RegistrationHelper& helper);

}  // namespace krest
