/*
 * Tests Client::Do against a FakeTransport that replays queued answers and records every request
 * sent. Do takes a request, an optional success holder and an optional error holder. The status
 * decides which holder decodes the body. The result pairs an optional response with an optional
 * error status. Thing and its FromJson are the decoding target. The last test checks UnixTime's
 * JSON reading.
 */
#include "sdk/rest/client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_transport.h"
#include "sdk/rest/unix_time.h"

namespace sdk::rest {

// A record as the services' records are decoded.
struct Thing {
  std::string name;
  std::int64_t count = 0;
};

// Stops at the first failing step and returns its status; a falsy status means the record was
// read.
Status FromJson(const sdk::json::Json& j, Thing& t) {
  if (auto s = sdk::json::ExpectObject(j, "Thing")) return s;
  if (auto s = sdk::json::ReadText(j, "name", t.name)) return s;
  return sdk::json::ReadInt(j, "count", t.count);
}

namespace {

using testing::FakeTransport;

class ClientTest : public ::testing::Test {
 protected:
  DoResult Do(Response answer, Holder* success, Holder* error,
              Request request = GetRequest("https://h/x")) {
    transport_->answers.push_back(std::move(answer));
    return client_.Do(request, success, error);
  }
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  Client client_{transport_};
};

// Accept and Content-Type default to JSON even for a GET or DELETE without a body, and for a POST
// whose body is plain text.
TEST_F(ClientTest, AcceptAndContentTypeDefaultToJsonForEveryMethod) {
  for (auto request : {GetRequest("https://h/"), DeleteRequest("https://h/"),
                       PostRequest("https://h/").Body("plain text")}) {
    Do(FakeTransport::Answer(204, ""), nullptr, nullptr, request);
    const auto& sent = transport_->sent.back();
    EXPECT_EQ(HeaderGet(sent.headers, "Accept"), "application/json") << sent.method;
    EXPECT_EQ(HeaderGet(sent.headers, "Content-Type"), "application/json") << sent.method;
  }
  // The caller's own values stay; no other header is added.
  Do(FakeTransport::Answer(204, ""), nullptr, nullptr,
     PostRequest("https://h/").Set("Accept", "text/plain").Field("a", "b"));
  // A form field sets the form Content-Type, and the caller's Accept is kept.
  HeaderLines want = {{"Accept", "text/plain"},
                      {"Content-Type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(transport_->sent.back().headers, want);
}

// Default lines are used only where the request lacks a value. Here the request's X-Tenant lines,
// the first of them empty, give way to both default lines, while the non-empty User-Agent "mine"
// stays. The result keeps User-Agent first, then the defaults, then Accept and Content-Type.
TEST_F(ClientTest, DefaultHeadersFillOnlyMissingOrEmptyHeaders) {
  client_.DefaultHeader = {{"X-Tenant", "t1"}, {"X-Tenant", "t2"}, {"User-Agent", "ua"}};
  Do(FakeTransport::Answer(204, ""), nullptr, nullptr,
     GetRequest("https://h/").Set("User-Agent", "mine").Add("X-Tenant", "").Add("X-Tenant", "z"));
  HeaderLines want = {{"User-Agent", "mine"},
                      {"X-Tenant", "t1"},
                      {"X-Tenant", "t2"},
                      {"Accept", "application/json"},
                      {"Content-Type", "application/json"}};
  EXPECT_EQ(transport_->sent.back().headers, want);
}

// Statuses 200–299 decode into the success holder, and 300 already counts as an error. An empty
// body gives "empty response body" only when a holder waits for it. With no holder the body is not
// read, so "not json" passes. Trailing text and unknown keys do not stop a decode. Above 299, an
// error holder takes the body: a decodable one yields no error, while an empty one still yields an
// ErrorResponse.
TEST_F(ClientTest, StatusDecidesBetweenSuccessAndErrorResponse) {
  struct Case {
    int status;
    std::string body;
    bool success_holder, error_holder;
    std::string want_error;  // "" for none
    std::string want_name;   // decoded into the success holder
    std::string want_code;   // decoded into the error holder
  };
  const std::string err404 =
      "Error response from server. Status code: 404; message: {\"message\":\"gone\"}";
  const Case cases[] = {
      {200, R"({"name":"a","count":2,"extra":true} trailing)", true, false, "", "a", ""},
      {299, R"({"name":"edge"})", true, false, "", "edge", ""},
      {204, "", true, false, "empty response body", "", ""},
      {204, "", false, false, "", "", ""},
      {200, "not json", false, false, "", "", ""},  // no holder: body not read
      {300, R"({"name":"x"})", true, false,
       R"(Error response from server. Status code: 300; message: {"name":"x"})", "", ""},
      {404, R"({"message":"gone"})", true, false, err404, "", ""},
      {404, R"({"code":"E1"})", false, true, "", "", "E1"},
      {500, "", false, true, "Error response from server. Status code: 500; message: ", "", ""},
      {502, "<html>bad gateway</html>", false, true,
       "Error response from server. Status code: 502; message: <html>bad gateway</html>", "", ""},
  };
  for (const auto& c : cases) {
    Thing ok;
    JsonHolder<Thing> success(ok);
    sdk::json::Json raw;
    JsonHolder<sdk::json::Json> error(raw);
    auto [response, status] =
        Do(FakeTransport::Answer(c.status, c.body), c.success_holder ? &success : nullptr,
           c.error_holder ? &error : nullptr);
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(status ? status->message() : "", c.want_error);
    EXPECT_EQ(ok.name, c.want_name);
    if (!c.want_code.empty()) {
      EXPECT_EQ(raw.value("code", ""), c.want_code);
    }
    // Every error for a status of 300 or more is an ErrorResponse whose code is the HTTP status
    // and whose detail is the raw body.
    if (status && c.status >= 300) {
      EXPECT_TRUE(IsErrorResponse(*status));
      EXPECT_EQ(status->code(), c.status);
      EXPECT_EQ(status->detail(), c.body);
    }
  }
}

// A 2xx body that fails to decode returns both the response and the error. A wrong type gives
// JsonTypeError, and malformed JSON gives an error that is not an ErrorResponse.
TEST_F(ClientTest, DecodingFailuresAreReturnedWithTheResponse) {
  Thing t;
  JsonHolder<Thing> holder(t);
  auto [response, error] = Do(FakeTransport::Answer(200, R"({"count":"three"})"), &holder, nullptr);
  ASSERT_TRUE(response && error);
  EXPECT_EQ(error->kind(), "JsonTypeError");

  auto [response2, error2] = Do(FakeTransport::Answer(200, "{broken"), &holder, nullptr);
  ASSERT_TRUE(response2 && error2);
  EXPECT_FALSE(IsErrorResponse(*error2));
}

// The holder copies bytes as they are, control bytes included, and may target either an ostream or
// a string.
TEST_F(ClientTest, StreamHolderReceivesTheRawBody) {
  std::ostringstream out;
  StreamHolder holder(out);
  auto [response, error] = Do(FakeTransport::Answer(200, "raw \x01 bytes"), &holder, nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(out.str(), "raw \x01 bytes");
  // An empty body is copied as it is: nothing, and no error.
  std::string text;
  StreamHolder to_text(text);
  EXPECT_FALSE(Do(FakeTransport::Answer(200, ""), &to_text, nullptr).error);
}

TEST_F(ClientTest, BuildAndTransportFailuresComeBackWithoutResponse) {
  // The DEL character makes the request fail to build, so nothing reaches the transport.
  auto [r1, e1] = client_.Do(GetRequest("https://h/\x7f").Query("a", "b"), nullptr, nullptr);
  EXPECT_FALSE(r1);
  ASSERT_TRUE(e1);
  EXPECT_TRUE(transport_->sent.empty());  // nothing sent

  // A transport error is passed through with its message unchanged and without a response.
  transport_->answers.push_back(Error("Get \"https://h/\": connection refused", "TransportError"));
  auto [r2, e2] = client_.Do(GetRequest("https://h/"), nullptr, nullptr);
  EXPECT_FALSE(r2);
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->message(), "Get \"https://h/\": connection refused");
}

// Only JSON integers that fit in int64 are accepted, negatives included. 1.5, a numeric string,
// true and the largest uint64 (above the int64 range) are refused. ReadUnixTime leaves the value
// untouched when the key holds null.
TEST(UnixTime, ReadsOnlyIntegers) {
  UnixTime t;
  EXPECT_FALSE(FromJson(sdk::json::Json(1700000000), t));
  EXPECT_EQ(t.Seconds(), 1700000000);
  EXPECT_EQ(ToJson(t), sdk::json::Json(1700000000));
  EXPECT_FALSE(FromJson(sdk::json::Json(-5), t));
  EXPECT_EQ(t.Seconds(), -5);
  for (auto bad : {sdk::json::Json(1.5), sdk::json::Json("1700000000"), sdk::json::Json(true),
                   sdk::json::Json(std::uint64_t{18446744073709551615u})}) {
    EXPECT_TRUE(FromJson(bad, t)) << bad.dump();
  }
  auto record = sdk::json::Json::parse(R"({"expiration":1700000001,"other":null})");
  EXPECT_FALSE(ReadUnixTime(record, "expiration", t));
  EXPECT_EQ(t.Seconds(), 1700000001);
  EXPECT_FALSE(ReadUnixTime(record, "other", t));  // null: unchanged
  EXPECT_EQ(t.Seconds(), 1700000001);
}

}  // namespace
}  // namespace sdk::rest
