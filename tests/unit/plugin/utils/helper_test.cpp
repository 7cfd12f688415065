#include "plugin/utils/helper.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sdk/base/format.h"
#include "sdk/rest/header.h"
#include "sdk/terminal/color.h"
#include "tests/unit/plugin/utils/fakes.h"

namespace krest {
namespace {

constexpr const char* kRC = "https://rc.example";
constexpr const char* kBroker = "https://broker.example";
constexpr const char* kTagging = "https://tags.example";
const std::string kFirstPage = std::string(kRC) +
                               "/v2/resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-"
                               "81a7c0f45b69&type=service_instance";

class RecordingPrinter : public sdk::trace::Printer {
 public:
  void Print(const std::vector<sdk::Value>& v) override { lines.push_back(sdk::JoinPrint(v)); }
  void Printf(std::string_view f, const std::vector<sdk::Value>& v) override {
    lines.push_back(sdk::FormatValues(f, v));
  }
  void Println(const std::vector<sdk::Value>& v) override { lines.push_back(sdk::JoinPrintln(v)); }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::string> lines;
};

std::string Page(const std::string& names, const std::string& next) {
  std::string resources;
  std::stringstream split(names);
  std::string name;
  int count = 0;
  while (split >> name) {
    if (count++ > 0) resources += ",";
    resources += R"({"crn":"crn:v1:a:p:krest:r:a/x:)" + name + R"(::","name":")" + name + R"("})";
  }
  return R"({"rows_count":)" + std::to_string(count) + R"(,"next_url":")" + next +
         R"(","resources":[)" + resources + "]}";
}

class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::terminal::SetColorsOff(true);
    context_.config.values = {
        {"res_crtl_url", kRC}, {"broker_url", kBroker}, {"tagging_url", kTagging}};
  }
  std::vector<std::string> SentUrls() const {
    std::vector<std::string> urls;
    for (const auto& r : client_.transport->sent) urls.push_back(r.url);
    return urls;
  }

  std::unique_ptr<Translator> tr_ = NewTranslator("en_US");
  std::unique_ptr<Helper> helper_ = NewHelper(*tr_);
  testing::FakeContext context_;
  testing::FakeClient client_;
  RecordingPrinter logger_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  sdk::terminal::TerminalUI ui_{in_, out_, err_};
};

TEST_F(HelperTest, GetResourcesFollowsEveryPage) {
  const std::string second = "/v2/resource_instances?resource_id=x&type=service_instance&start=p2";
  const std::string third = "/v2/resource_instances?start=p3";
  client_.transport->Answer(kFirstPage, 200, Page("a b", second));
  client_.transport->Answer(kRC + second, 200, Page("c", third));
  client_.transport->Answer(kRC + third, 200, Page("d e", ""));
  auto got = helper_->GetResources(context_, client_, logger_);
  ASSERT_TRUE(got.ok()) << got.error().message();
  std::vector<std::string> names;
  for (const auto& i : *got) names.push_back(i.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // The next pages go to the endpoint followed by next_url as it stands.
  EXPECT_EQ(SentUrls(), (std::vector<std::string>{kFirstPage, kRC + second, kRC + third}));
  for (const auto& request : client_.transport->sent) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(sdk::rest::HeaderGet(request.headers, "Authorization"), "Bearer test-access-token");
  }
  EXPECT_TRUE(logger_.Has(std::string("request next page: ") + kRC + third));
  EXPECT_FALSE(logger_.Has("No instances yet"));
}

TEST_F(HelperTest, GetResourcesOfAnEmptyAccount) {
  client_.transport->Answer(kFirstPage, 200, R"({"rows_count":0,"next_url":"","resources":[]})");
  auto got = helper_->GetResources(context_, client_, logger_);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(logger_.Has("No instances yet"));
}

TEST_F(HelperTest, GetResourcesFailures) {
  client_.transport->Answer(kFirstPage, 200, Page("a", "/next"));
  client_.transport->Answer(std::string(kRC) + "/next", 500, "boom");
  auto got = helper_->GetResources(context_, client_, logger_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "Getting instances failed with: Error response from server. Status code: 500; "
            "message: boom \n");

  client_.transport->Answer(kFirstPage, 200, R"({"rows_count": 1.5})");
  got = helper_->GetResources(context_, client_, logger_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message().rfind("Getting instances failed with: json: cannot unmarshal", 0),
            0u)
      << got.error().message();

  context_.config.values["res_crtl_url"] = sdk::plugin::ConfigValue::array({5});
  const std::size_t sent_before = client_.transport->sent.size();
  got = helper_->GetResources(context_, client_, logger_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message().rfind("Getting res_crtl_url from config failed with: plugin "
                                        "config: invalid type",
                                        0),
            0u)
      << got.error().message();
  EXPECT_EQ(client_.transport->sent.size(), sent_before);
}

TEST_F(HelperTest, GetVServerDetailsAnswers) {
  const std::string url = std::string(kBroker) + "/api/v2/dashboard?name=crn%3Av1%3Aa%2Fb";
  client_.transport->Answer(url, 200, R"({"status":"running","cpu":4,"plan":"Standard"})");
  client_.transport->Answer(url, 409, R"({"message":"ConcurrencyError","error_code":"c"})");
  client_.transport->Answer(url, 404, R"({"error_code":"not_found"})");
  client_.transport->Answer(url, 500, "not json");
  client_.transport->Answer(url, 200, R"({"cpu":4.5})");

  auto details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_TRUE(details.ok()) << details.error().message();
  EXPECT_EQ(details->Status, "running");
  EXPECT_EQ(details->CPU, 4);
  EXPECT_EQ(sdk::rest::HeaderGet(client_.transport->sent.back().headers, "Authorization"),
            "Bearer test-access-token");

  details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(details.error().message(), "ConcurrencyError");

  // A failure whose body carries no message: empty details and no error.
  details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_TRUE(details.ok());
  EXPECT_EQ(details->Status, "");

  details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(details.error().message(),
            "Error response from server. Status code: 500; message: not json");

  details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(SentUrls(), std::vector<std::string>(5, url));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(HelperTest, GetVServerDetailsWithoutEndpointReportsTheFailure) {
  context_.config.values["broker_url"] = sdk::plugin::ConfigValue::array({7});
  auto details = helper_->GetVServerDetails(context_, ui_, client_, "crn:v1:a/b");
  ASSERT_FALSE(details.ok());
  EXPECT_EQ(err_.str(), "FAILED\nGetting broker_url from config failed with: " +
                            details.error().message() + " \n\n\n");
  EXPECT_TRUE(client_.transport->sent.empty());
}

TEST_F(HelperTest, GetTagsForResourceAnswers) {
  const std::string url = std::string(kTagging) + "/v3/tags?attached_to=crn%3Av1%3Ax";
  client_.transport->Answer(url, 200, R"({"items":[{"name":"env:prod"},{"name":"pci"}]})");
  client_.transport->Answer(url, 200, R"({"items":[]})");
  client_.transport->Answer(url, 400, R"({"errors":[{"message":"first"},{"message":"second"}]})");
  client_.transport->Answer(url, 403, R"({"errors":[]})");

  auto tags = helper_->GetTagsForResource(context_, client_, "crn:v1:x");
  ASSERT_TRUE(tags.ok()) << tags.error().message();
  EXPECT_EQ(*tags, (std::vector<std::string>{"env:prod", "pci"}));
  tags = helper_->GetTagsForResource(context_, client_, "crn:v1:x");
  ASSERT_TRUE(tags.ok());
  EXPECT_TRUE(tags->empty());
  tags = helper_->GetTagsForResource(context_, client_, "crn:v1:x");
  ASSERT_FALSE(tags.ok());
  EXPECT_EQ(tags.error().message(), "first");
  // An error body without entries is no error: the resource has no tags.
  tags = helper_->GetTagsForResource(context_, client_, "crn:v1:x");
  ASSERT_TRUE(tags.ok());
  EXPECT_TRUE(tags->empty());
  EXPECT_EQ(sdk::rest::HeaderGet(client_.transport->sent.back().headers, "Authorization"),
            "Bearer test-access-token");

  context_.config.values["tagging_url"] = sdk::plugin::ConfigValue::array({1});
  tags = helper_->GetTagsForResource(context_, client_, "crn:v1:x");
  ASSERT_FALSE(tags.ok());
  EXPECT_EQ(tags.error().message().rfind("plugin config: invalid type", 0), 0u);
}

TEST_F(HelperTest, PrintJSONWritesIndentedWithoutLineEnd) {
  sdk::json::Json data = sdk::json::Json::array();
  data.push_back({{"name", "a&b"}, {"n", 1}});
  ASSERT_FALSE(helper_->PrintJSON(data, ui_, logger_));
  EXPECT_EQ(out_.str(), "[\n  {\n    \"name\": \"a\\u0026b\",\n    \"n\": 1\n  }\n]");
  EXPECT_TRUE(logger_.Has("Write [{a&b 1}] to JSON\n"));
  EXPECT_TRUE(logger_.Has("Write JSON with UI"));

  out_.str("");
  ASSERT_FALSE(helper_->PrintJSON(sdk::json::Json::array(), ui_, logger_));
  EXPECT_EQ(out_.str(), "[]");
}

TEST_F(HelperTest, PrintJSONReportsAFailedWrite) {
  out_.setstate(std::ios::badbit);
  auto error = helper_->PrintJSON(sdk::json::Json::object(), ui_, logger_);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message().rfind("Unable write JSON to UI: ", 0), 0u) << error->message();
  EXPECT_TRUE(out_.good());  // later messages can still be written
}

}  // namespace
}  // namespace krest
