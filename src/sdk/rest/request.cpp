/*
 * Builds the HttpRequest a transport sends from a Request's chained settings. Added query
 * parameters are merged into the URL's own query. The body comes from the first source present in
 * a fixed order: files as multipart, then form fields urlencoded, then the body variant. Streams
 * of files and of the body are read whole and closed when they are file streams, so a request
 * holding streams can be built only once.
 */
#include "sdk/rest/request.h"

#include <fstream>
#include <random>

#include "sdk/base/format.h"

namespace sdk::rest {

namespace {

// At most one cast succeeds, since neither class derives from the other; other kinds of stream are
// left open.
void CloseIfFile(std::istream& in) {
  if (auto* f = dynamic_cast<std::ifstream*>(&in)) f->close();
  if (auto* f = dynamic_cast<std::fstream*>(&in)) f->close();
}

// Reads a stream to its end; a stream that reports a read failure is an error.
// File streams are closed afterwards so that no file stays open past Build.
Result<std::string> ReadAll(std::istream& in, std::string_view what) {
  std::string data;
  char buf[16384];
  // Reads in chunks until end or failure; gcount keeps the partial last chunk, so a 20000-byte
  // stream is read as 16384 then 3616 bytes.
  while (in) {
    in.read(buf, sizeof buf);
    data.append(buf, static_cast<size_t>(in.gcount()));
  }
  // Only badbit counts as failure, because reaching the end sets eofbit and failbit, which is the
  // normal way the loop stops.
  bool failed = in.bad();
  CloseIfFile(in);
  if (failed) return Error(Sprintf("read %s: input/output error", std::string(what)), "ReadError");
  return data;
}

// The boundary is 30 random bytes written as 60 lowercase hex digits, drawn fresh for each
// multipart body.
std::string RandomBoundary() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 30; ++i) {
    // Only the low byte of each draw is used; its high nibble and then its low nibble each become
    // one hex digit.
    auto b = static_cast<unsigned>(rd()) & 0xff;
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

// Backslash-escapes quotes and backslashes so that a name cannot end the quoted parameter early:
// a"b becomes a\"b.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

Request::Request(std::string raw_url, std::string method)
    : method_(std::move(method)), raw_url_(std::move(raw_url)) {}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

// Add appends another line even when the header exists already, while Set below replaces all of
// its values.
Request& Request::Add(std::string_view name, std::string value) {
  HeaderAdd(header_, name, std::move(value));
  return *this;
}

Request& Request::Set(std::string_view name, std::string value) {
  HeaderSet(header_, name, std::move(value));
  return *this;
}

// Repeated names accumulate, so Query("id", "1").Query("id", "2") sends both values.
Request& Request::Query(std::string name, std::string value) {
  query_params_[std::move(name)].push_back(std::move(value));
  return *this;
}

Request& Request::Field(std::string name, std::string value) {
  form_params_[std::move(name)].push_back(std::move(value));
  return *this;
}

Request& Request::File(std::string field, rest::File file) {
  files_[std::move(field)].push_back(std::move(file));
  return *this;
}

Request& Request::Body(std::string text) {
  body_ = std::move(text);
  return *this;
}

// A null pointer is taken as an empty text body instead of being read.
Request& Request::Body(const char* text) { return Body(std::string(text ? text : "")); }

Request& Request::Body(std::string_view text) { return Body(std::string(text)); }

// Each Body overload replaces whatever body was set before, whatever its kind.
Request& Request::Body(std::vector<std::uint8_t> bytes) {
  body_ = std::move(bytes);
  return *this;
}

Request& Request::Body(sdk::json::Json value) {
  body_ = std::move(value);
  return *this;
}

Request& Request::Body(std::shared_ptr<std::istream> stream) {
  body_ = std::move(stream);
  return *this;
}

// Returns the raw URL untouched when it is empty or no parameters were added, so its query keeps
// the caller's encoding. Otherwise it parses the URL, appends the added values after existing ones
// of the same name, and re-encodes the whole query.
Result<std::string> Request::BuildURL() const {
  if (raw_url_.empty() || query_params_.empty()) return raw_url_;
  auto url = ParseUrl(raw_url_);
  if (!url.ok()) return url.error();
  Values merged;
  ParseQueryInto(url->raw_query, merged);
  for (const auto& [name, values] : query_params_) {
    auto& list = merged[name];
    list.insert(list.end(), values.begin(), values.end());
  }
  url->raw_query = EncodeValues(merged);
  url->has_query = true;
  return url->String();
}

Result<std::string> Request::BuildMultipart(HeaderLines& headers) const {
  const std::string boundary = RandomBoundary();
  std::string body;
  Status failure;
  // The first part has no leading CRLF, since nothing precedes it in the body.
  auto start_part = [&] { body += (body.empty() ? "--" : "\r\n--") + boundary + "\r\n"; };
  for (const auto& [field, files] : files_) {
    for (const auto& file : files) {
      if (failure) {
        // Building has failed already; the remaining files are only released.
        if (file.content) CloseIfFile(*file.content);
        continue;
      }
      std::string content;
      if (file.content) {
        auto read = ReadAll(*file.content, file.name);
        // After the first read failure the loop goes on only to close the later file streams; that
        // first error is the one returned.
        if (!read.ok()) {
          failure = read.error();
          continue;
        }
        content = std::move(read.value());
      }
      start_part();
      body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" +
              EscapeQuotes(file.name) + "\"\r\n";
      body += "Content-Type: " + (file.type.empty() ? "application/octet-stream" : file.type) +
              "\r\n\r\n";
      body += content;
    }
  }
  // Nothing partial is returned on failure, and the Content-Type header is set only when the body
  // is complete.
  if (failure) return *failure;
  for (const auto& [name, values] : form_params_) {
    for (const auto& value : values) {
      start_part();
      body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"\r\n\r\n";
      body += value;
    }
  }
  body += "\r\n--" + boundary + "--\r\n";
  // This replaces any Content-Type the caller added, because the body can only be parsed with this
  // boundary.
  HeaderSet(headers, "Content-Type", "multipart/form-data; boundary=" + boundary);
  return body;
}

Result<HttpRequest> Request::Build() const {
  auto url = BuildURL();
  if (!url.ok()) return url.error();
  HttpRequest out;
  // An empty method is sent as GET.
  out.method = method_.empty() ? "GET" : method_;
  out.url = std::move(url.value());
  out.headers = header_;

  // Files take precedence over form fields, and both over the body variant, which is then ignored
  // entirely.
  if (!files_.empty()) {
    auto body = BuildMultipart(out.headers);
    if (!body.ok()) return body.error();
    out.body = std::move(body.value());
  } else if (!form_params_.empty()) {
    // As with multipart, a Content-Type set by the caller is replaced.
    HeaderSet(out.headers, "Content-Type", "application/x-www-form-urlencoded");
    out.body = EncodeValues(form_params_);
  } else if (auto* text = std::get_if<std::string>(&body_)) {
    out.body = *text;
  } else if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&body_)) {
    out.body.assign(bytes->begin(), bytes->end());
  } else if (auto* json = std::get_if<sdk::json::Json>(&body_)) {
    out.body = sdk::json::Encode(*json);
  } else if (auto* stream = std::get_if<std::shared_ptr<std::istream>>(&body_)) {
    // A null stream pointer sends no body.
    if (*stream) {
      auto read = ReadAll(**stream, "request body");
      if (!read.ok()) return read.error();
      out.body = std::move(read.value());
    }
  }
  return out;
}

Request NewRequest(std::string url) { return Request(std::move(url)); }
Request GetRequest(std::string url) { return Request(std::move(url), "GET"); }
Request PostRequest(std::string url) { return Request(std::move(url), "POST"); }
Request PatchRequest(std::string url) { return Request(std::move(url), "PATCH"); }
Request DeleteRequest(std::string url) { return Request(std::move(url), "DELETE"); }

}  // namespace sdk::rest
