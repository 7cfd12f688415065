/*
 * Tests Helper's network calls and JSON output on a SessionTest, which supplies the session, a
 * CannedTransport, a logger and the out_ and err_ streams. SetUp points the three configured
 * endpoints at fixed hosts. Each test queues answers by URL, calls one helper method, and checks
 * the result together with the requests sent, log lines and terminal output. After a config
 * change, Rebuild is called before the next helper call.
 */
#include "plugin/utils/helper.h"

#include <gtest/gtest.h>

#include <sstream>

#include "plugin/session.h"
#include "sdk/base/format.h"
#include "sdk/rest/header.h"
#include "sdk/terminal/color.h"
#include "tests/unit/plugin/utils/session_fixture.h"

namespace krest {
namespace {

constexpr const char* kRC = "https://rc.example";
constexpr const char* kBroker = "https://broker.example";
constexpr const char* kTagging = "https://tags.example";
// The first page is requested with a fixed resource_id and type=service_instance on the
// res_crtl_url host; tests must queue exactly this URL.
const std::string kFirstPage = std::string(kRC) +
                               "/v2/resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-"
                               "81a7c0f45b69&type=service_instance";

// Builds one list page: names are split on whitespace, each becomes a resource whose CRN contains
// the name, and rows_count is the number of names. For example, Page("a b", "/n") gives rows_count
// 2, two resources and next_url "/n".
std::string Page(const std::string& names, const std::string& next) {
  std::string resources;
  std::stringstream split(names);
  std::string name;
  int count = 0;
  while (split >> name) {
    // A comma goes before every entry except the first, keeping the array valid JSON.
    if (count++ > 0) resources += ",";
    resources += R"({"crn":"crn:v1:a:p:krest:r:a/x:)" + name + R"(::","name":")" + name + R"("})";
  }
  return R"({"rows_count":)" + std::to_string(count) + R"(,"next_url":")" + next +
         R"(","resources":[)" + resources + "]}";
}

class HelperTest : public testing::SessionTest {
 protected:
  void SetUp() override {
    // The key is spelled res_crtl_url exactly as the helper looks it up.
    context_.config.values = {
        {"res_crtl_url", kRC}, {"broker_url", kBroker}, {"tagging_url", kTagging}};
  }
  Helper& helper() { return session().helper(); }
};

TEST_F(HelperTest, GetResourcesFollowsEveryPage) {
  // The next_url paths change their query from page to page. The expected URLs show that each one
  // is appended to the res_crtl_url host unchanged, not rebuilt from the first query.
  const std::string second = "/v2/resource_instances?resource_id=x&type=service_instance&start=p2";
  const std::string third = "/v2/resource_instances?start=p3";
  transport_->Answer(kFirstPage, 200, Page("a b", second));
  transport_->Answer(kRC + second, 200, Page("c", third));
  transport_->Answer(kRC + third, 200, Page("d e", ""));
  auto got = helper().GetResources(session());
  ASSERT_TRUE(got.ok()) << got.error().message();
  std::vector<std::string> names;
  for (const auto& i : *got) names.push_back(i.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The next pages go to the endpoint followed by next_url as it stands.
  EXPECT_EQ(SentUrls(), (std::vector<std::string>{kFirstPage, kRC + second, kRC + third}));
  // Every page request, not only the first, is a GET carrying the context's token.
  for (const auto& request : transport_->sent) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(sdk::rest::HeaderGet(request.headers, "Authorization"), "Bearer test-access-token");
  }
  EXPECT_TRUE(logger_->Has(std::string("request next page: ") + kRC + third));
  // Paired with the empty-account test, this shows the message is logged only when a page holds no
  // rows.
  EXPECT_FALSE(logger_->Has("No instances yet"));
}

TEST_F(HelperTest, GetResourcesOfAnEmptyAccount) {
  transport_->Answer(kFirstPage, 200, R"({"rows_count":0,"next_url":"","resources":[]})");
  auto got = helper().GetResources(session());
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(logger_->Has("No instances yet"));
}

TEST_F(HelperTest, GetResourcesFailures) {
  // The first page succeeds but the second fails, and the whole call then returns the error
  // without the first page's names.
  transport_->Answer(kFirstPage, 200, Page("a", "/next"));
  transport_->Answer(std::string(kRC) + "/next", 500, "boom");
  auto got = helper().GetResources(session());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "Getting instances failed with: Error response from server. Status code: 500; "
            "message: boom \n");

  // The first page's queue was used up above, so this new answer is what the next call receives.
  transport_->Answer(kFirstPage, 200, R"({"rows_count": 1.5})");
  got = helper().GetResources(session());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "Getting instances failed with: member \"rows_count\" holds a number where a 64-bit "
            "integer is expected \n");

  // An array where a string is expected makes the config lookup fail.
  context_.config.values["res_crtl_url"] = sdk::plugin::ConfigValue::array({5});
  Rebuild();
  const std::size_t sent_before = transport_->sent.size();
  got = helper().GetResources(session());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message().rfind("Getting res_crtl_url from config failed with: plugin "
                                        "config: invalid type",
                                        0),
            0u)
      << got.error().message();
  // An unchanged count proves the lookup failure stops the call before any request is sent.
  EXPECT_EQ(transport_->sent.size(), sent_before);
}

TEST_F(HelperTest, GetVServerDetailsAnswers) {
  // The CRN is percent-encoded in the name query, so ':' becomes %3A and '/' becomes %2F.
  const std::string url = std::string(kBroker) + "/api/v2/dashboard?name=crn%3Av1%3Aa%2Fb";
  // Five answers are queued for one URL and used in order by the five calls below.
  transport_->Answer(url, 200, R"({"status":"running","cpu":4,"plan":"Standard"})");
  transport_->Answer(url, 409, R"({"message":"ConcurrencyError","error_code":"c"})");
  transport_->Answer(url, 404, R"({"error_code":"not_found"})");
  // A body that is not JSON gives a generic error with the status code and the raw body.
  transport_->Answer(url, 500, "not json");
  // A fractional cpu where an integer is expected fails decoding.
  transport_->Answer(url, 200, R"({"cpu":4.5})");

  auto details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_TRUE(details.ok()) << details.error().message();
  EXPECT_EQ(details->Status, "running");
  EXPECT_EQ(details->CPU, 4);
  EXPECT_EQ(sdk::rest::HeaderGet(transport_->sent.back().headers, "Authorization"),
            "Bearer test-access-token");

  details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(details.error().message(), "ConcurrencyError");

  // A failure whose body carries no message: empty details and no error.
  details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_TRUE(details.ok());
  EXPECT_EQ(details->Status, "");

  details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(details.error().message(),
            "Error response from server. Status code: 500; message: not json");

  details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(SentUrls(), std::vector<std::string>(5, url));
  // These failures are only returned and never printed, unlike the config failure in the next
  // test.
  EXPECT_EQ(err_.str(), "");
}

TEST_F(HelperTest, GetVServerDetailsWithoutEndpointReportsTheFailure) {
  context_.config.values["broker_url"] = sdk::plugin::ConfigValue::array({7});
  Rebuild();
  auto details = helper().GetVServerDetails(session(), "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  // A broker_url config failure is both returned and printed: FAILED, then the translated message
  // that wraps the same error text, then blank lines.
  EXPECT_EQ(err_.str(), "FAILED\nGetting broker_url from config failed with: " +
                            details.error().message() + " \n\n\n");
  // No request goes out when the endpoint cannot be read.
  EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(HelperTest, GetTagsForResourceAnswers) {
  // Four answers are queued for one URL and used by the four calls below in order.
  const std::string url = std::string(kTagging) + "/v3/tags?attached_to=crn%3Av1%3Ax";
  transport_->Answer(url, 200, R"({"items":[{"name":"env:prod"},{"name":"pci"}]})");
  transport_->Answer(url, 200, R"({"items":[]})");
  transport_->Answer(url, 400, R"({"errors":[{"message":"first"},{"message":"second"}]})");
  transport_->Answer(url, 403, R"({"errors":[]})");

  auto tags = helper().GetTagsForResource(session(), "crn:v1:x");
  ASSERT_TRUE(tags.ok()) << tags.error().message();
  EXPECT_EQ(*tags, (std::vector<std::string>{"env:prod", "pci"}));
  tags = helper().GetTagsForResource(session(), "crn:v1:x");
  ASSERT_TRUE(tags.ok());
  EXPECT_TRUE(tags->empty());
  tags = helper().GetTagsForResource(session(), "crn:v1:x");
  ASSERT_FALSE(tags.ok());
  // Only the first entry's message becomes the error; "second" is dropped.
  EXPECT_EQ(tags.error().message(), "first");
  // An error body without entries is no error: the resource has no tags.
  tags = helper().GetTagsForResource(session(), "crn:v1:x");
  ASSERT_TRUE(tags.ok());
  EXPECT_TRUE(tags->empty());
  EXPECT_EQ(sdk::rest::HeaderGet(transport_->sent.back().headers, "Authorization"),
            "Bearer test-access-token");

  context_.config.values["tagging_url"] = sdk::plugin::ConfigValue::array({1});
  Rebuild();
  tags = helper().GetTagsForResource(session(), "crn:v1:x");
  ASSERT_FALSE(tags.ok());
  // Unlike GetResources, this error starts with the config error itself and has no "Getting ...
  // failed with" prefix.
  EXPECT_EQ(tags.error().message().rfind("plugin config: invalid type", 0), 0u);
}

TEST_F(HelperTest, PrintJSONWritesIndentedWithoutLineEnd) {
  sdk::json::Json data = sdk::json::Json::array();
  data.push_back({{"name", "a&b"}, {"n", 1}});
  // PrintJSON returns an optional error that is empty on success.
  ASSERT_FALSE(helper().PrintJSON(session(), data));
  EXPECT_EQ(out_.str(), "[\n  {\n    \"name\": \"a\\u0026b\",\n    \"n\": 1\n  }\n]");
  // The debug log shows the data in its own compact form, not as JSON.
  EXPECT_TRUE(logger_->Has("Write [{a&b 1}] to JSON\n"));
  EXPECT_TRUE(logger_->Has("Write JSON with UI"));

  // The buffer is reset so the next check sees only the empty array's output.
  out_.str("");
  ASSERT_FALSE(helper().PrintJSON(session(), sdk::json::Json::array()));
  EXPECT_EQ(out_.str(), "[]");
}

TEST_F(HelperTest, PrintJSONReportsAFailedWrite) {
  // Setting badbit makes every later write to out_ fail.
  out_.setstate(std::ios::badbit);
  auto error = helper().PrintJSON(session(), sdk::json::Json::object());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message().rfind("Unable write JSON to UI: ", 0), 0u) << error->message();
  // PrintJSON clears the failure state after reporting it, so the stream stays usable for later
  // messages.
  EXPECT_TRUE(out_.good());  // later messages can still be written
}

}  // namespace
}  // namespace krest
