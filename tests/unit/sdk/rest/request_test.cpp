/*
 * Exercises the request builder: query parameters merged into the URL, canonical header names,
 * body sources, form fields and multipart encoding, each checked on what Build or BuildURL
 * returns. The URL is parsed and its query re-encoded only when parameters were added; otherwise
 * it passes through unchanged, even when it would not parse. Multipart bodies are split by a local
 * helper that checks the boundary framing before the parts are compared.
 */
#include "sdk/rest/request.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sdk::rest {
namespace {

TEST(RequestUrl, QueryParametersAreMergedAndReencoded) {
  struct Case {
    std::string raw;
    std::vector<std::pair<std::string, std::string>> params;
    std::string want;
  };
  // Parameters come out sorted by name, as q before z in the first case, with spaces written as
  // plus.
  const Case cases[] = {
      {"https://h/p?z=1", {{"q", "a b"}}, "https://h/p?q=a+b&z=1"},
      // Values of one name keep the order added, after those of the URL.
      {"https://h/p?a=1", {{"a", "3"}, {"a", "2"}}, "https://h/p?a=1&a=3&a=2"},
      // The URL's own query is decoded and encoded again in the standard form.
      {"https://h/p?x=%7e%41&y=a+b",
       {{"b", "&=/?é"}},
       "https://h/p?b=%26%3D%2F%3F%C3%A9&x=~A&y=a+b"},
      {"https://h:8443/v2/things", {{"limit", "10"}}, "https://h:8443/v2/things?limit=10"},
      {"https://h/p#frag", {{"k", "v"}}, "https://h/p?k=v#frag"},
  };
  for (const auto& c : cases) {
    Request r = GetRequest(c.raw);
    for (const auto& [k, v] : c.params) r.Query(k, v);
    auto url = r.BuildURL();
    ASSERT_TRUE(url.ok()) << c.raw << ": " << url.error().message();
    EXPECT_EQ(*url, c.want) << c.raw;
  }
}

TEST(RequestUrl, WithoutQueryParametersTheRawUrlIsKeptByteForByte) {
  // The invalid and empty URLs still build, since without parameters nothing forces a parse.
  for (std::string raw : {"https://h/p?z=1&a=%7e+b;c", "not a url at all\x01", ""}) {
    auto built = GetRequest(raw).Build();
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built->url, raw);
  }
}

TEST(RequestUrl, UnparsableUrlWithQueryParametersFailsBuild) {
  // With a parameter the URL must be parsed, and the error message names the control character.
  auto built = GetRequest("https://h/p\x01").Query("a", "b").Build();
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().message().find("invalid control character"), std::string::npos);
  // A non-numeric port and a missing scheme fail the same way.
  EXPECT_FALSE(GetRequest("https://h:port/").Query("a", "b").Build().ok());
  EXPECT_FALSE(GetRequest(":no-scheme").Query("a", "b").Build().ok());
}

TEST(RequestHeaders, NamesAreCanonicalAndSetReplacesAllValues) {
  Request r = NewRequest("https://h/");
  // Add keeps every value in order and folds the name to canonical form, so both spellings become
  // X-Custom-Header.
  r.Add("x-custom-header", "1").Add("accept", "a").Add("X-CUSTOM-HEADER", "2");
  // Set on an existing name puts the new value where the old one was, so Accept stays second with
  // b; a new name is appended at the end.
  r.Set("authorization", "Bearer t").Set("Accept", "b");
  auto built = r.Build();
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built->method, "GET");  // a request without method is a GET
  HeaderLines want = {{"X-Custom-Header", "1"},
                      {"Accept", "b"},
                      {"X-Custom-Header", "2"},
                      {"Authorization", "Bearer t"}};
  EXPECT_EQ(built->headers, want);
}

TEST(RequestHeaders, CanonicalHeaderKey) {
  EXPECT_EQ(CanonicalHeaderKey("content-type"), "Content-Type");
  EXPECT_EQ(CanonicalHeaderKey("X-AUTH-token"), "X-Auth-Token");
  EXPECT_EQ(CanonicalHeaderKey("www-authenticate"), "Www-Authenticate");
  // Not a valid header name: left as it is.
  EXPECT_EQ(CanonicalHeaderKey("bad name"), "bad name");
}

TEST(RequestBody, ValuesAreSentAsDescribed) {
  sdk::json::Json record = {{"name", "a<b>&c"}, {"n", 1}, {"list", {1, 2}}};
  struct Case {
    Request request;
    std::string body;
    std::string content_type;
  };
  // No plain body gets a Content-Type; only the form case does, from Build, with fields sorted by
  // name, each name's values in the order added, & percent-encoded and spaces as plus.
  std::vector<Case> cases = {
      {PostRequest("https://h/").Body("text {not json}"), "text {not json}", ""},
      {PostRequest("https://h/").Body(std::string_view("view")), "view", ""},
      {PostRequest("https://h/").Body(std::vector<std::uint8_t>{0, 1, 255}),
       std::string("\0\1\xff", 3), ""},
      {PostRequest("https://h/").Body(record),
       R"({"name":"a\u003cb\u003e\u0026c","n":1,"list":[1,2]})", ""},
      {PostRequest("https://h/").Body(std::make_shared<std::istringstream>("streamed")), "streamed",
       ""},
      {DeleteRequest("https://h/"), "", ""},
      // Form fields win over a body value.
      {PostRequest("https://h/")
           .Body("ignored")
           .Field("refresh_token", "a b&c")
           .Field("grant_type", "refresh_token")
           .Field("grant_type", "x"),
       "grant_type=refresh_token&grant_type=x&refresh_token=a+b%26c",
       "application/x-www-form-urlencoded"},
  };
  for (const auto& c : cases) {
    auto built = c.request.Build();
    ASSERT_TRUE(built.ok()) << built.error().message();
    EXPECT_EQ(built->body, c.body);
    EXPECT_EQ(HeaderGet(built->headers, "Content-Type"), c.content_type) << c.body;
  }
}

// A stream whose reads fail, like a file on a failing disk.
class FailingBuf : public std::streambuf {
 protected:
  // Any read that needs more data reaches underflow, which throws instead of reporting end of
  // file.
  int_type underflow() override { throw std::ios_base::failure("disk error"); }
};

class FailingStream : public std::istream {
 public:
  FailingStream() : std::istream(&buf_) {}

 private:
  FailingBuf buf_;
};

TEST(RequestBody, StreamReadFailureFailsBuild) {
  // The stream is read while building, so its read failure makes Build fail.
  EXPECT_FALSE(PostRequest("https://h/").Body(std::make_shared<FailingStream>()).Build().ok());
  auto multipart = PostRequest("https://h/")
                       .File("a", {"ok.txt", std::make_shared<std::istringstream>("x"), ""})
                       .File("b", {"bad.txt", std::make_shared<FailingStream>(), ""})
                       .Build();
  ASSERT_FALSE(multipart.ok());
  // The error names the failing file, bad.txt, not the good part before it.
  EXPECT_NE(multipart.error().message().find("bad.txt"), std::string::npos);
}

// Splits a multipart body into its parts (headers and content) by the boundary
// of the Content-Type header.
std::vector<std::string> Parts(const HttpRequest& r) {
  std::string type = HeaderGet(r.headers, "Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_EQ(type.substr(0, prefix.size()), prefix);
  std::string boundary = type.substr(prefix.size());
  EXPECT_GE(boundary.size(), 30u);
  std::string body = r.body;
  std::string closing = "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(body.substr(body.size() - closing.size()), closing);
  // A leading CRLF gives the first delimiter the same CRLF--boundary-CRLF shape as the others, so
  // one search finds all of them; the closing delimiter is already cut off.
  body = "\r\n" + body.substr(0, body.size() - closing.size());
  std::vector<std::string> parts;
  std::string sep = "\r\n--" + boundary + "\r\n";
  size_t pos = 0;
  while ((pos = body.find(sep, pos)) != std::string::npos) {
    // Each part runs to the next delimiter, or to the end for the last one.
    size_t next = body.find(sep, pos + sep.size());
    parts.push_back(body.substr(
        pos + sep.size(), next == std::string::npos ? std::string::npos : next - pos - sep.size()));
    pos = pos + sep.size();
  }
  return parts;
}

TEST(RequestBody, MultipartHoldsFilesThenFields) {
  auto content = std::make_shared<std::istringstream>(std::string("\x89PNG\0\r\n", 7));
  auto built = PostRequest("https://h/upload")
                   .Field("note", "hello")
                   .File("file", {R"(dir\my "pic".png)", content, "image/png"})
                   .File("file", {"raw.bin", std::make_shared<std::istringstream>("rr"), ""})
                   .Build();
  ASSERT_TRUE(built.ok()) << built.error().message();
  auto parts = Parts(*built);
  // Two files and one field: files come first in the order added, then fields.
  ASSERT_EQ(parts.size(), 3u);
  // The filename's backslash and double quotes are each escaped with a backslash; the given type
  // image/png is kept.
  EXPECT_EQ(
      parts[0],
      "Content-Disposition: form-data; name=\"file\"; filename=\"dir\\\\my \\\"pic\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
          std::string("\x89PNG\0\r\n", 7));
  // A file given no content type gets application/octet-stream.
  EXPECT_EQ(parts[1],
            "Content-Disposition: form-data; name=\"file\"; filename=\"raw.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\nrr");
  EXPECT_EQ(parts[2], "Content-Disposition: form-data; name=\"note\"\r\n\r\nhello");

  // Every build draws a new boundary.
  auto again = PostRequest("https://h/").File("f", {"a", nullptr, ""}).Build();
  ASSERT_TRUE(again.ok());
  EXPECT_NE(HeaderGet(again->headers, "Content-Type"), HeaderGet(built->headers, "Content-Type"));
}

}  // namespace
}  // namespace sdk::rest
