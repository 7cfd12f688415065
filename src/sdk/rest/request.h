// Describes a call to a service: method, URL, query parameters, headers and
// body. The builder operations change the request and return it, so calls
// chain: GetRequest(url).Set("Authorization", token).Query("limit", "10").
// Build turns the description into the HttpRequest a transport sends.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/rest/header.h"
#include "sdk/rest/http.h"
#include "sdk/rest/url.h"

namespace sdk::rest {

// A file of a multipart body.
struct File {
  std::string name;                       // the file name announced in the part
  std::shared_ptr<std::istream> content;  // read whole when the body is built
  std::string type;                       // "" means application/octet-stream
};

class Request {
 public:
  // The body: none, text or bytes sent unchanged, a stream sent as read, or a
  // JSON value sent in its compact encoding.
  using BodyValue = std::variant<std::monostate, std::string, std::vector<std::uint8_t>,
                                 sdk::json::Json, std::shared_ptr<std::istream>>;

  explicit Request(std::string raw_url, std::string method = {});

  Request& Method(std::string method);
  Request& Add(std::string_view name, std::string value);
  Request& Set(std::string_view name, std::string value);
  Request& Query(std::string name, std::string value);
  Request& Field(std::string name, std::string value);
  Request& File(std::string field, rest::File file);
  Request& Body(std::string text);
  Request& Body(const char* text);
  Request& Body(std::string_view text);
  Request& Body(std::vector<std::uint8_t> bytes);
  Request& Body(sdk::json::Json value);
  Request& Body(std::shared_ptr<std::istream> stream);

  // The URL the request goes to: the raw URL, with the added query parameters
  // merged into its query and the whole query re-encoded.
  Result<std::string> BuildURL() const;
  // The request ready to send. Streams of the body and of files are read here.
  Result<HttpRequest> Build() const;

  const std::string& method() const { return method_; }
  const std::string& raw_url() const { return raw_url_; }
  const HeaderLines& header() const { return header_; }
  // True when Build reads streams (files, or a stream body): such a request
  // can be built only once.
  bool ReadsStreams() const {
    return !files_.empty() || std::holds_alternative<std::shared_ptr<std::istream>>(body_);
  }

 private:
  Result<std::string> BuildMultipart(HeaderLines& headers) const;

  std::string method_;
  std::string raw_url_;
  HeaderLines header_;
  Values query_params_;
  Values form_params_;
  std::map<std::string, std::vector<rest::File>> files_;
  BodyValue body_;
};

// Constructors: a new request for `url` with empty maps and no body.
Request NewRequest(std::string url);  // method not set (sent as GET)
Request GetRequest(std::string url);
Request PostRequest(std::string url);
Request PatchRequest(std::string url);
Request DeleteRequest(std::string url);

}  // namespace sdk::rest
