/*
 * Checks the HTTP/1.1 text dumps of requests and responses, then the trace transport that writes
 * them to the process-wide trace logger around each round trip. A fixture routes the logger into a
 * string, turns colors off and wraps a scripted FakeTransport inside a Client, so each test
 * scripts answers, sends one request and matches the logged text. Secrets, multipart content and
 * binary bodies must stay out of the log while the caller still gets every byte, and a request
 * that cannot be dumped is still sent.
 */
#include "sdk/rest/trace_transport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "fake_transport.h"
#include "sdk/rest/client.h"
#include "sdk/rest/http_dump.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/logger.h"

namespace sdk::rest {
namespace {

using testing::FakeTransport;

TEST(HttpDump, RequestIsTheHttp11TextOfWhatIsSent) {
  struct Case {
    HttpRequest request;
    bool with_body;
    std::string want;
  };
  // In the first case the fragment is dropped, port 8443 stays in Host, an empty header value has
  // no space after the colon, and Content-Length 2 follows the given headers.
  const Case cases[] = {
      {{"POST",
        "https://api.example:8443/a/b?x=1#frag",
        {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"X-Empty", ""}},
        "{}"},
       true,
       "POST /a/b?x=1 HTTP/1.1\r\nHost: api.example:8443\r\nAuthorization: Bearer t\r\n"
       "Content-Type: application/json\r\nX-Empty:\r\nContent-Length: 2\r\n\r\n{}"},
      // The scheme's default port is not named; a GET without body has no length.
      {{"GET", "https://api.example:443", {{"Accept", "application/json"}}, ""},
       true,
       "GET / HTTP/1.1\r\nHost: api.example\r\nAccept: application/json\r\n\r\n"},
      // PATCH without body still announces its empty body.
      {{"PATCH", "https://h/x", {}, ""},
       true,
       "PATCH /x HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
      {{"POST", "https://h/up", {{"Content-Type", "multipart/form-data; boundary=b"}}, "--b..."},
       false,
       "POST /up HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=b\r\n"
       "Content-Length: 6\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto dump = DumpRequestOut(c.request, c.with_body);
    ASSERT_TRUE(dump.ok()) << dump.error().message();
    EXPECT_EQ(*dump, c.want);
  }
  // An ftp URL and a URL carrying user credentials both fail to dump.
  EXPECT_FALSE(DumpRequestOut({"GET", "ftp://h/x", {}, ""}, true).ok());
  EXPECT_FALSE(DumpRequestOut({"GET", "https://user:pw@h/x", {}, ""}, true).ok());
}

TEST(HttpDump, ResponseIsStatusLineHeadersAndBody) {
  Response r = FakeTransport::Answer(200, "{\"a\":1}", "application/json");
  // Headers come out by name, Content-Length before Content-Type, though Answer adds them the
  // other way round; without body the dump ends at the blank line.
  EXPECT_EQ(DumpResponse(r, true),
            "HTTP/1.1 200 Status\r\nContent-Length: 7\r\nContent-Type: application/json\r\n\r\n"
            "{\"a\":1}");
  EXPECT_EQ(DumpResponse(r, false),
            "HTTP/1.1 200 Status\r\nContent-Length: 7\r\nContent-Type: application/json\r\n\r\n");
}

// Sends requests through a trace transport over a scripted transport, with the
// process-wide trace logger writing to a string.
class TraceTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Colors off so the trace text can be matched exactly.
    sdk::terminal::SetColorsOff(true);
    sdk::trace::SetLogger(sdk::trace::NewStreamLogger(trace_));
  }
  void TearDown() override {
    sdk::trace::SetLogger(nullptr);
    sdk::terminal::SetColorsOff(false);
  }
  std::ostringstream trace_;
  std::shared_ptr<FakeTransport> inner_ = std::make_shared<FakeTransport>();
  // inner_ is declared before client_, so it already exists when client_ wraps it.
  Client client_{NewTraceLoggingTransport(inner_)};
};

// Matches a seconds-precision timestamp ending in Z or a signed hh:mm offset.
const char kTime[] = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

TEST_F(TraceTransportTest, TokenExchangeIsDumpedWithSecretsHidden) {
  inner_->answers.push_back(FakeTransport::Answer(
      200, R"({"access_token":"AT-123","refresh_token":"RT-456","token_type":"Bearer"})",
      "application/json"));
  auto request = PostRequest("https://iam.example/identity/token")
                     .Set("Authorization", "Basic emY6emY=")
                     .Field("grant_type", "refresh_token")
                     .Field("refresh_token", "RT-OLD")
                     .Field("x", "1");
  // The dump below shows Accept: application/json although the request never set it.
  auto [response, error] = client_.Do(request, nullptr, nullptr);
  ASSERT_FALSE(error);
  // The caller still reads the whole body.
  EXPECT_EQ(response->body,
            R"({"access_token":"AT-123","refresh_token":"RT-456","token_type":"Bearer"})");

  // The lengths are of the real bodies: 49 for grant_type=refresh_token&refresh_token=RT-OLD&x=1
  // (24 + 21 + 4) and 72 for the response; only the values shown are hidden.
  std::string want =
      std::string(R"(\nREQUEST: \[)") + kTime +
      R"(\]\n)"
      R"(POST /identity/token HTTP/1\.1\r\nHost: iam\.example\r\n)"
      R"(Authorization: \[PRIVATE DATA HIDDEN\]\r\n)"
      R"(Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n)"
      R"(Content-Length: 49\r\n\r\n)"
      R"(grant_type=refresh_token&refresh_token=\[PRIVATE DATA HIDDEN\]&x=1\n)"
      R"(\nRESPONSE: \[)" +
      kTime +
      R"(\] Elapsed: \d+ms\n)"
      R"(HTTP/1\.1 200 Status\r\nContent-Length: 72\r\nContent-Type: application/json\r\n\r\n)"
      R"(\{"access_token":"\[PRIVATE DATA HIDDEN\]","refresh_token":"\[PRIVATE DATA HIDDEN\]",)"
      R"("token_type":"Bearer"\}\n)";
  EXPECT_TRUE(std::regex_match(trace_.str(), std::regex(want))) << trace_.str();
  for (auto secret : {"AT-123", "RT-456", "RT-OLD", "emY6emY="})
    EXPECT_EQ(trace_.str().find(secret), std::string::npos) << secret;
}

TEST_F(TraceTransportTest, MultipartAndBinaryBodiesAreLeftOut) {
  inner_->answers.push_back(FakeTransport::Answer(200,
                                                  std::string("\x7f"
                                                              "ELF\0\1",
                                                              6),
                                                  "application/octet-stream"));
  auto request = PostRequest("https://h/upload")
                     .File("f", {"a.bin", std::make_shared<std::istringstream>("SECRETBYTES"), ""});
  // The response body is read through the holder into this string.
  std::string body;
  StreamHolder holder(body);
  auto [response, error] = client_.Do(request, &holder, nullptr);
  ASSERT_FALSE(error);
  EXPECT_EQ(body, std::string("\x7f"
                              "ELF\0\1",
                              6));
  // The file content did go out to the inner transport; only the trace leaves it out.
  EXPECT_NE(inner_->sent.back().body.find("SECRETBYTES"), std::string::npos);

  std::string t = trace_.str();
  EXPECT_EQ(t.find("SECRETBYTES"), std::string::npos);
  EXPECT_EQ(t.find("ELF"), std::string::npos);
  // The request dump ends at its headers and a marker stands in for the multipart content.
  EXPECT_TRUE(
      std::regex_search(t, std::regex(R"(\r\n\r\n\n\[MULTIPART/FORM-DATA CONTENT HIDDEN\]\n)"
                                      R"(\nRESPONSE: )")))
      << t;
  // The $ anchors the binary marker at the very end of the trace.
  EXPECT_TRUE(std::regex_search(
      t,
      std::regex(
          R"(Content-Type: application/octet-stream\r\n\r\n\n\[SKIP BINARY OCTET-STREAM CONTENT\]\n$)")))
      << t;
}

TEST_F(TraceTransportTest, TransportFailureLeavesOnlyTheRequestDump) {
  // The scripted error reaches the caller unchanged, and no response section is logged.
  inner_->answers.push_back(Error("Get \"https://h/x\": connection refused", "TransportError"));
  auto [response, error] = client_.Do(GetRequest("https://h/x"), nullptr, nullptr);
  EXPECT_FALSE(response);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "Get \"https://h/x\": connection refused");
  EXPECT_NE(trace_.str().find("REQUEST: ["), std::string::npos);
  EXPECT_EQ(trace_.str().find("RESPONSE:"), std::string::npos);
}

TEST_F(TraceTransportTest, AnUndumpableRequestIsReportedAndStillSent) {
  inner_->answers.push_back(FakeTransport::Answer(204, ""));
  auto [response, error] = client_.Do(GetRequest("ftp://h/x"), nullptr, nullptr);
  EXPECT_TRUE(response);
  EXPECT_EQ(inner_->sent.size(), 1u);
  // rfind at position 0 checks that the trace begins with the dump error, which names the refused
  // scheme.
  EXPECT_EQ(trace_.str().rfind("An error occurred while dumping request:\nunsupported protocol "
                               "scheme \"ftp\"\n",
                               0),
            0u)
      << trace_.str();
}

TEST_F(TraceTransportTest, NothingIsWrittenWithTracingOff) {
  // With no logger set the request still passes through and nothing is written; TearDown's reset
  // then repeats harmlessly.
  sdk::trace::SetLogger(nullptr);
  inner_->answers.push_back(FakeTransport::Answer(200, "{}"));
  auto [response, error] = client_.Do(GetRequest("https://h/x"), nullptr, nullptr);
  EXPECT_TRUE(response);
  EXPECT_EQ(inner_->sent.size(), 1u);
  EXPECT_EQ(trace_.str(), "");
}

}  // namespace
}  // namespace sdk::rest
