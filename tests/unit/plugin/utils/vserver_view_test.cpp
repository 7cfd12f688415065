/*
 * Checks how an instance and its server details become the rows of the details table and the JSON
 * view. AppendDetailsToTable fills a RecordingTable; GetVServerPrint and
 * GetDetailsUnavailablePrint build a print record that PrintedJson renders through PrintJSON;
 * createTimeStampFromMillis formats the dates. Each test starts from SampleInstance and
 * PlatformDetails and changes only the fields it checks. The fixture pins TZ to UTC and turns
 * colours off so expected strings match byte for byte, and tests that need another zone nest a
 * ScopedTimeZone that restores the outer zone when its scope ends.
 */
#include "plugin/utils/vserver_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <sstream>

#include "plugin/models/constants.h"
#include "plugin/utils/print_json.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Keeps every row handed to the table instead of printing it, so a test can compare the whole
// sequence of label and value pairs.
class RecordingTable : public sdk::terminal::Table {
 public:
  using Table::Add;
  void Add(const std::vector<std::string>& cells) override { rows.push_back(cells); }
  // Left empty so nothing reaches a terminal; tests only read rows.
  void Print() override {}
  Rows rows;
};

// Runs the test under a fixed time zone and restores the previous one.
class ScopedTimeZone {
 public:
  // The old value is saved before setenv overwrites it, and tzset makes the C library reread TZ so
  // local-time conversion uses the new zone.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // If TZ was unset on entry it is removed again rather than left set, and tzset applies the
  // restored value.
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set on entry; this is how the destructor chooses between restoring and
  // unsetting.
  std::optional<std::string> old_;
};

// The operation's third element appears in no expected output here: the last-operation row and
// JSON field show only the first two, joined as "create succeeded".
models::Instance SampleInstance() {
  models::Instance i;
  i.Crn = "crn:v1:arvenna:public:krest:eu-de-1:a/acc:inst-1::";
  i.Name = "web";
  i.Region = "eu-de-1";
  i.State = "active";
  i.PlanID = "3b13a9a0-d9cc-46c7-a202-5b7075254915";
  i.Operation = {"create", "succeeded", "not shown"};
  return i;
}

// Chosen to exercise the unit conversions: Memory 2147483648 bytes / 1048576 gives 2048 MiB, and
// the boot disk at 1073741823, one byte short of 1 GiB, shows "0 GiB" while the data disk at
// exactly 1073741824 shows "1 GiB", so sizes are truncated, not rounded. The first storage value
// appears only in the JSON view.
models::VServerDetails PlatformDetails() {
  models::VServerDetails d;
  d.Image = "linux-22.04";
  d.Memory = 2147483648;
  d.CPU = 4;
  d.PublicKey = "SHA256:abc";
  d.Storage = {161061273600, 1073741823, 1073741824};
  d.Plan = "Standard";
  // Not a self-provided marker, so these details take the platform layout, where the image OS
  // shows the ImageType text (the BYOI case below shows the same).
  d.ImageType = "linux-22.04";
  // Shown only in the JSON view, and only when the instance is on the free plan.
  d.FreeTimeLeft = 19;
  d.Status = "running";
  d.Network = {"198.51.100.23", "10.240.64.5", false};
  // 1716890400000 ms is 10:00 UTC on 2024-05-28; CreatedAt appears cut to its date.
  d.UpdatedAt = 1716890400000;
  d.CreatedAt = 1710151200000;
  return d;
}

class VServerViewTest : public ::testing::Test {
 protected:
  void SetUp() override { sdk::terminal::SetColorsOff(true); }
  // Built before each test body and destroyed after it, so every test runs under UTC and leaves TZ
  // as it found it.
  ScopedTimeZone tz_{"UTC"};
  std::unique_ptr<Translator> tr_ = NewTranslator("en_US");
};

// The second argument is how many characters of the full form "YYYY-MM-DD HH:MM:SS +hhmm ZONE" are
// kept: 16 ends at the minute, 10 at the date, 100 keeps everything. Zero and negative millis give
// "-".
TEST_F(VServerViewTest, TimeStamps) {
  EXPECT_EQ(createTimeStampFromMillis(0, 16), "-");
  EXPECT_EQ(createTimeStampFromMillis(-1, 16), "-");
  EXPECT_EQ(createTimeStampFromMillis(1716890400000, 16), "2024-05-28 10:00");
  EXPECT_EQ(createTimeStampFromMillis(1716890459999, 10), "2024-05-28");
  // Cutting this full string to 16 or 10 characters gives the two shorter forms above.
  EXPECT_EQ(createTimeStampFromMillis(1716890459999, 100), "2024-05-28 10:00:59 +0000 UTC");
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(createTimeStampFromMillis(999, 100), "1970-01-01 00:00:00 +0000 UTC");
  {
    // Local time is used: in May this zone is two hours ahead, so 10:00 UTC prints as 12:00 with
    // its offset and abbreviation.
    ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(createTimeStampFromMillis(1716890400000, 100), "2024-05-28 12:00:00 +0200 CEST");
    // 1704067199000 is 23:59:59 UTC on 2023-12-31; one hour ahead in winter moves it past midnight
    // to 2024-01-01 00:59, so the date rolls over with the zone.
    EXPECT_EQ(createTimeStampFromMillis(1704067199000, 16), "2024-01-01 00:59");
  }
  {
    // In a POSIX TZ string the offset after the name counts west of UTC, so "-5:30" means five and
    // a half hours ahead: 10:00 UTC prints 15:30 with "+0530".
    ScopedTimeZone custom("XST-5:30");
    EXPECT_EQ(createTimeStampFromMillis(1716890400000, 100), "2024-05-28 15:30:00 +0530 XST");
  }
}

// Row order is fixed: instance fields first, then details, then two empty spacer rows. Tags are
// joined with ", ". A platform image gets a fingerprint row but no image name or environment row,
// and free time left has no row.
TEST_F(VServerViewTest, PlatformProvidedRows) {
  RecordingTable table;
  AppendDetailsToTable(table, SampleInstance(), PlatformDetails(), {"env:prod", "team:web"}, *tr_);
  EXPECT_EQ(table.rows, (Rows{{"Name", "web"},
                              {"CRN", "crn:v1:arvenna:public:krest:eu-de-1:a/acc:inst-1::"},
                              {"Location", "eu-de-1"},
                              {"Cloud tags", "env:prod, team:web"},
                              {"Cloud state", "active"},
                              {"Server status", "running"},
                              {"Plan", "Standard"},
                              {"Public IP address", "198.51.100.23"},
                              {"Internal IP address", "10.240.64.5"},
                              {"Boot disk", "0 GiB"},
                              {"Data disk", "1 GiB"},
                              {"Memory", "2048 MiB"},
                              {"Processors", "4 vCPUs"},
                              {"Image type", "arvenna-provided"},
                              {"Image OS", "linux-22.04"},
                              {"Public key fingerprint", "SHA256:abc"},
                              {"Last operation", "create succeeded"},
                              {"Last image update", "2024-05-28 10:00"},
                              {"Created", "2024-03-11"},
                              {"", ""},
                              {"", ""}}));
}

// Lower-case "byoi" selects the self-provided layout: the image OS is the fixed "self-defined", an
// image name row shows Image, and the fingerprint row is dropped. Environment members come out
// sorted by key, one KEY=value per row, the first under the label and the rest under 18 spaces; a
// value holding '=' stays whole and the number 3 prints as "3".
TEST_F(VServerViewTest, SelfProvidedRowsWithEnvironmentAndOutboundOnly) {
  models::VServerDetails d = PlatformDetails();
  d.ImageType = "byoi";
  d.Image = "registry.example/app:1";
  d.Network.PublicIP = "";
  // With no public IP the suffix is appended to an empty string, hence the leading space in "
  // (outbound only)".
  d.Network.OutboundOnly = true;
  d.UpdatedAt = 0;
  d.Environment = sdk::json::Json::parse(R"({"MODE": "strict", "B": "x=y", "N": 3})");
  RecordingTable table;
  AppendDetailsToTable(table, SampleInstance(), d, {}, *tr_);
  Rows expected{{"Name", "web"},
                {"CRN", "crn:v1:arvenna:public:krest:eu-de-1:a/acc:inst-1::"},
                {"Location", "eu-de-1"},
                {"Cloud tags", ""},
                {"Cloud state", "active"},
                {"Server status", "running"},
                {"Plan", "Standard"},
                {"Public IP address", " (outbound only)"},
                {"Internal IP address", "10.240.64.5"},
                {"Boot disk", "0 GiB"},
                {"Data disk", "1 GiB"},
                {"Memory", "2048 MiB"},
                {"Processors", "4 vCPUs"},
                {"Image type", "self-provided"},
                {"Image OS", "self-defined"},
                {"Image name", "registry.example/app:1"},
                {"Environment", "B=x=y"},
                {std::string(18, ' '), "MODE=strict"},
                {std::string(18, ' '), "N=3"},
                {"Last operation", "create succeeded"},
                {"Last image update", "-"},
                {"Created", "2024-03-11"},
                {"", ""},
                {"", ""}};
  // Comparing whole vectors checks order and count, so an extra or missing row fails too.
  EXPECT_EQ(table.rows, expected);
}

// An empty Status alone turns every details row into "not available", including the image name and
// fingerprint rows that a platform image otherwise omits; the last operation comes from the
// instance and keeps its value.
TEST_F(VServerViewTest, EmptyStatusShowsNotAvailableButKeepsLastOperation) {
  models::VServerDetails d = PlatformDetails();
  d.Status = "";
  RecordingTable table;
  AppendDetailsToTable(table, SampleInstance(), d, {"x"}, *tr_);
  // Five instance rows, fifteen from server status to created, and two spacers.
  ASSERT_EQ(table.rows.size(), 22u);
  Rows tail(table.rows.begin() + 5, table.rows.end());
  EXPECT_EQ(tail, (Rows{{"Server status", "not available"},
                        {"Plan", "not available"},
                        {"Public IP address", "not available"},
                        {"Internal IP address", "not available"},
                        {"Boot disk", "not available"},
                        {"Data disk", "not available"},
                        {"Memory", "not available"},
                        {"Processors", "not available"},
                        {"Image type", "not available"},
                        {"Image OS", "not available"},
                        {"Image name", "not available"},
                        {"Public key fingerprint", "not available"},
                        {"Last operation", "create succeeded"},
                        {"Last image update", "not available"},
                        {"Created", "not available"},
                        {"", ""},
                        {"", ""}}));
}

// Labels and the not-available text both come from the translator passed in, so the test compares
// against the German translator's own output instead of literal text.
TEST_F(VServerViewTest, LabelsFollowTheTranslator) {
  auto german = NewTranslator("de_DE");
  RecordingTable table;
  models::VServerDetails d;
  // A default VServerDetails has an empty Status, so row 5 holds the not-available value.
  AppendDetailsToTable(table, SampleInstance(), d, {}, *german);
  EXPECT_EQ(table.rows[0][0], german->Tr("NameParam"));
  EXPECT_EQ(table.rows[5][1], german->Tr("notAvailable"));
}

// The JSON view through PrintJSON, byte for byte.
std::string PrintedJson(const models::VServerPrint& print) {
  // A private terminal and a discarding logger keep this rendering apart from the fixture; only
  // standard output is returned.
  std::istringstream in;
  std::ostringstream out, err;
  sdk::terminal::TerminalUI ui(in, out, err);
  sdk::trace::NullLogger logger;
  auto tr = NewTranslator("en_US");
  // PrintJSON is expected to return false for these records; the text it wrote is what the tests
  // compare.
  EXPECT_FALSE(PrintJSON(models::ToJson(print), ui, logger, *tr));
  return out.str();
}

TEST_F(VServerViewTest, JsonViewOfPlatformImageOnFreePlan) {
  models::Instance i = SampleInstance();
  // This plan ID makes free_time_left appear and is echoed as resource_plan_id.
  i.PlanID = models::kFreePlanID;
  EXPECT_EQ(PrintedJson(GetVServerPrint(i, PlatformDetails(), {"a<b"})),
            R"({
  "name": "web",
  "crn": "crn:v1:arvenna:public:krest:eu-de-1:a/acc:inst-1::",
  "region_id": "eu-de-1",
  "tags": [
    "a\u003cb"
  ],
  "state": "active",
  "status": "running",
  "resource_plan_title": "Standard",
  "resource_plan_id": "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93",
  "public_ip": "198.51.100.23",
  "internal_ip": "10.240.64.5",
  "outbound_only": false,
  "storage": 161061273600,
  "bootDisk": 1073741823,
  "dataDisk": 1073741824,
  "memory": 2147483648,
  "vcpu": 4,
  "image_type": "arvenna-provided",
  "image_os": "linux-22.04",
  "public_key_fingerprint": "SHA256:abc",
  "free_time_left": 19,
  "environment": null,
  "last_operation": "create succeeded",
  "updated": "2024-05-28 10:00",
  "created": "2024-03-11"
})");
}

// The spelled-out "self-provided" also selects the self-provided view. The environment object is
// written with sorted keys although it was parsed as b then a, and no tags give an empty array.
TEST_F(VServerViewTest, JsonViewOfSelfProvidedImage) {
  models::VServerDetails d = PlatformDetails();
  d.ImageType = "self-provided";
  d.Environment = sdk::json::Json::parse(R"({"b": "1", "a": "2"})");
  auto print = GetVServerPrint(SampleInstance(), d, {});
  EXPECT_EQ(print.ImageType, "self-provided");
  EXPECT_EQ(print.ImageOS, "self-defined");
  EXPECT_EQ(print.ImageName, std::optional<std::string>("linux-22.04"));
  EXPECT_FALSE(print.PublicKeyFingerprint.has_value());
  EXPECT_FALSE(print.FreeTimeLeft.has_value());  // not the free plan
  const std::string json = PrintedJson(print);
  EXPECT_NE(json.find("\"environment\": {\n    \"a\": \"2\",\n    \"b\": \"1\"\n  },"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"tags\": [],"), std::string::npos) << json;

  // Upper-case BYOI is a platform image.
  d.ImageType = "BYOI";
  // With ImageType "BYOI" the image OS is that text itself, and the environment set above is
  // dropped along with the image name.
  auto platform = GetVServerPrint(SampleInstance(), d, {});
  EXPECT_EQ(platform.ImageType, "arvenna-provided");
  EXPECT_EQ(platform.ImageOS, "BYOI");
  EXPECT_FALSE(platform.Environment.has_value());
  EXPECT_FALSE(platform.ImageName.has_value());
}

// Empty details still give values rather than absent fields: an empty Status, Memory 0, the
// platform image type, and "-" for both zero timestamps.
TEST_F(VServerViewTest, JsonViewOfEmptyDetails) {
  auto print = GetVServerPrint(SampleInstance(), models::VServerDetails{}, {});
  EXPECT_EQ(print.Status, std::optional<std::string>(""));
  EXPECT_EQ(print.Memory, std::optional<std::int64_t>(0));
  EXPECT_EQ(print.ImageType, "arvenna-provided");
  EXPECT_EQ(print.UpdatedAt, "-");
  EXPECT_EQ(print.CreatedAt, "-");
}

// Every text field from the details becomes "not available" and every number null, while name,
// CRN, region, tags, state and plan ID still come from the instance. Unlike the table's
// empty-status case, last_operation is not available too.
TEST_F(VServerViewTest, DetailsUnavailableView) {
  EXPECT_EQ(PrintedJson(GetDetailsUnavailablePrint(SampleInstance(), {"t"})),
            R"({
  "name": "web",
  "crn": "crn:v1:arvenna:public:krest:eu-de-1:a/acc:inst-1::",
  "region_id": "eu-de-1",
  "tags": [
    "t"
  ],
  "state": "active",
  "status": "not available",
  "resource_plan_title": "not available",
  "resource_plan_id": "3b13a9a0-d9cc-46c7-a202-5b7075254915",
  "public_ip": "not available",
  "internal_ip": "not available",
  "outbound_only": false,
  "storage": null,
  "bootDisk": null,
  "dataDisk": null,
  "memory": null,
  "vcpu": null,
  "image_type": "not available",
  "image_os": "not available",
  "image_name": "not available",
  "public_key_fingerprint": "not available",
  "environment": null,
  "last_operation": "not available",
  "updated": "not available",
  "created": "not available"
})");
}

}  // namespace
}  // namespace krest
