/*
 * Implements the libcurl test client. Send resets the single easy handle, then sets the URL, the
 * CA file, a 30-second timeout and two callbacks that fill one Reply: body bytes are appended to
 * its body, and each header line with a colon becomes a trimmed name and value pair. The HTTP
 * status is read after the transfer, and the curl result is kept so callers can tell a missing
 * answer from an HTTP error.
 */
#include "https_client.h"

#include <strings.h>

namespace emulator_test {

namespace {

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Returning the full size tells libcurl every byte was taken; any other count aborts the transfer.
size_t CollectBody(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// The status line and the closing blank line have no colon and are skipped; Content-Type:
// application/json followed by CRLF gives the pair Content-Type and application/json.
size_t CollectHeader(char* data, size_t size, size_t n, void* user) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of("\r\n \t") + 1);
    static_cast<Reply*>(user)->headers.emplace_back(line.substr(0, colon), value);
  }
  return size * n;
}

}  // namespace

std::string Reply::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

nlohmann::json Reply::Json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpsClient::HttpsClient(std::string ca_file)
    : ca_file_(std::move(ca_file)), curl_(curl_easy_init()) {}

Reply HttpsClient::Send(const std::string& method, const std::string& url,
                        const std::vector<std::string>& headers, const std::string& body) {
  Reply reply;
  CURL* c = curl_.get();
  // Reset clears the options of the previous request but keeps its connection.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_file_.c_str());
  // Stops libcurl from using signals for timeouts, which matters because some tests send from
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // POST and PATCH always carry a body, so an empty one is sent with length 0.
  if (!body.empty() || method == "POST" || method == "PATCH") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_slist* raw = nullptr;
  for (const std::string& h : headers) {
    if (curl_slist* next = curl_slist_append(raw, h.c_str())) raw = next;
  }
  std::unique_ptr<curl_slist, SlistFree> list(raw);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  reply.code = curl_easy_perform(c);
  // Stays 0 when no response arrived, which tests check for dropped or cut-off connections.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace emulator_test
