// `krest instance` against the platform emulator, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace instance_test {

// Printed on standard output, not as an error, when the listing is empty. EmptyAccount expects it
// for every argument form, JSON included.
const std::string kNoInstances = "You don't have any Kestrion Virtual Server instances yet.\n";

// Progress line printed before the table. The JSON tests expect no such line.
std::string Getting(const std::string& name, const std::string& crn) {
  return "\nGetting instance details for " + name + " (" + crn + ") ...\n\n";
}

TEST(InstanceCommand, TableByNameAndByCrn) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  // Name and CRN must resolve to the same instance and give byte-identical output.
  for (const std::string& identifier : {std::string("vault"), kVaultCrn}) {
    SCOPED_TRACE(identifier);
    RunResult r = p->Run({"instance", identifier});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Getting("vault", kVaultCrn) + Heading(19) + VaultRows(19));
  }
}

TEST(InstanceCommand, TableWithColours) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance", "web"}, "", /*colors=*/true);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "\nGetting instance details for \x1b[36;1mweb\x1b[0m (\x1b[36;1m" + kWebCrn +
                       "\x1b[0m) ...\n\n" + ColorHeading() + WebRowsColored());
}

TEST(InstanceCommand, Json) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  // The output value is matched regardless of case ("JSON" and "json"). The flag may come before
  // or after the identifier, written with a space or with "=".
  RunResult r = p->Run({"instance", kVaultCrn, "--output", "JSON"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, VaultJson());
  r = p->Run({"instance", "--output=json", "web"});
  EXPECT_EQ(r.out, WebJson());
}

TEST(InstanceCommand, ShowsTheRecordReadByIdNotTheListedOne) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The record served by ID differs from the listed one in name, state and last_operation, and
  // lacks details and tags, so the output reveals which record fed it.
  nlohmann::json fetched = WebInstance();
  fetched.erase("details");
  fetched.erase("tags");
  fetched["name"] = "web-renamed";
  fetched["state"] = "provisioning";
  fetched["last_operation"] = {{"type", "update"}, {"state", "in progress"}};
  // A 200 "fault" is used here just to replace the body the GET by ID returns.
  p->emu().InjectFault({"GET", "/v2/resource_instances/" + kWebId, 200, fetched.dump()});
  RunResult r = p->Run({"instance", "web", "--output", "json"});
  ASSERT_EQ(r.err, "");
  auto shown = nlohmann::json::parse(r.out);
  EXPECT_EQ(shown["name"], "web-renamed");
  EXPECT_EQ(shown["state"], "provisioning");
  // The last_operation object is flattened into "type state": {"type":"update","state":"in
  // progress"} becomes "update in progress".
  EXPECT_EQ(shown["last_operation"], "update in progress");

  bool read_by_id = false;
  for (const auto& request : p->ServiceRequests()) {
    // The path must match exactly; the listing path alone would not set the flag.
    read_by_id |= request.path == "/v2/resource_instances/" + kWebId;
  }
  EXPECT_TRUE(read_by_id);
}

TEST(InstanceCommand, ExpiredFreePlanAndOperationInProgress) {
  struct Case {
    const char* message;
    int status;
    std::string warning;
  };
  for (const Case& c : std::vector<Case>{
           {"FreePlanExpired", 403,
            "Virtual server expired. \n The free trial for this virtual server expired. "
            "Therefore, this virtual server has been deleted. \n\n You may create a paid virtual "
            "server. \n\n"},
           {"ConcurrencyError", 409,
            "Operation is in progress. \n There is an operation in progress, so not all instance "
            "details can be displayed. \n You may want to retry later. \n\n"},
       }) {
    SCOPED_TRACE(c.message);
    nlohmann::json web = WebInstance();
    // These two fields make the emulator's details call fail with the given message and status.
    // The instance is still shown, with a warning.
    web["details_message"] = c.message;
    web["details_status"] = c.status;
    auto p = StartWithInstances({web});
    ASSERT_TRUE(p);

    RunResult table = p->Run({"instance", "web"});
    EXPECT_EQ(table.err, "");
    // Fields taken from the listed record keep their values. Those that depend on the failed
    // details read "not available".
    std::string expected = Getting("web", kWebCrn) + c.warning + Heading() + Line("Name", "web") +
                           Line("CRN", kWebCrn) + Line("Location", "eu-de-1") +
                           Line("Cloud tags", "env:prod, team:web") + Line("Cloud state", "active");
    for (const char* label : {"Server status", "Plan", "Public IP address", "Internal IP address",
                              "Boot disk", "Data disk", "Memory", "Processors", "Image type",
                              "Image OS", "Image name", "Public key fingerprint"}) {
      expected += Line(label, "not available");
    }
    // The last operation still comes from the record, not from the details.
    expected += Line("Last operation", "create succeeded") +
                Line("Last image update", "not available") + Line("Created", "not available") +
                Line("", "") + Line("", "");
    EXPECT_EQ(table.out, expected);

    // JSON: no warning, no progress line, the view of empty details.
    RunResult json = p->Run({"instance", "web", "--output", "json"});
    EXPECT_EQ(json.err, "");
    // In JSON the missing details turn into empty strings, zeros and "-" for the dates, not "not
    // available"; tags and state still come from the record.
    EXPECT_EQ(json.out, R"({
  "name": "web",
  "crn": ")" + kWebCrn + R"(",
  "region_id": "eu-de-1",
  "tags": [
    "env:prod",
    "team:web"
  ],
  "state": "active",
  "status": "",
  "resource_plan_title": "",
  "resource_plan_id": "3b13a9a0-d9cc-46c7-a202-5b7075254915",
  "public_ip": "",
  "internal_ip": "",
  "outbound_only": false,
  "storage": 0,
  "bootDisk": 0,
  "dataDisk": 0,
  "memory": 0,
  "vcpu": 0,
  "image_type": "arvenna-provided",
  "image_os": "",
  "public_key_fingerprint": "",
  "environment": null,
  "last_operation": "create succeeded",
  "updated": "-",
  "created": "-"
})");
  }
}

TEST(InstanceCommand, Failures) {
  nlohmann::json broken = PlainInstance("broken", "0000-broken");
  broken["details_message"] = "InternalServerError";
  broken["details_status"] = 500;
  nlohmann::json bad_crn = PlainInstance("bad-crn", "x");
  // Both CRNs below are rejected when the command parses them, with the "malformed CRN" and
  // "malformed scope in CRN" messages expected further down.
  bad_crn["crn"] = "crn:v1:arvenna:public:krest:eu-de-1:a/acc:x:";
  nlohmann::json bad_scope = PlainInstance("bad-scope", "y");
  bad_scope["crn"] = "crn:v1:arvenna:public:krest:eu-de-1:a/b/c:y::";
  auto p = StartWithInstances({WebInstance(), PlainInstance("twin", "1111"),
                               PlainInstance("twin", "2222"), broken, bad_crn, bad_scope});
  ASSERT_TRUE(p);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string message;
  };
  // In the "Web" case, name matching is case-sensitive: "Web" finds nothing although "web" exists.
  // For "broken", the lookup succeeds and the progress line is printed before the details call
  // fails.
  const std::vector<Case> cases = {
      {{"instance", "twin"},
       "",
       "VS name 'twin' is ambiguous: more than one VS exist for the provided name: [" +
           PlainCrn("1111") + " " + PlainCrn("2222") + "]\n"},
      {{"instance", "Web"}, "", "There is no VS instance with the provided identifier: Web \n"},
      {{"instance", "bad-crn"}, "", "malformed CRN"},
      {{"instance", "bad-scope"}, "", "malformed scope in CRN"},
      {{"instance", "broken"},
       Getting("broken", PlainCrn("0000-broken")),
       "Getting instance details failed with: InternalServerError \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = p->Run(c.args);
    EXPECT_EQ(r.out, c.out);
    // Every failure is framed the same way: "FAILED\n", the message, then two newlines.
    EXPECT_EQ(r.err, "FAILED\n" + c.message + "\n\n");
    EXPECT_EQ(r.status, 1);
  }

  // The record read by ID fails.
  p->emu().InjectFault({"GET", "/v2/resource_instances/" + kWebId, 404, "gone"});
  RunResult r = p->Run({"instance", "web", "--output", "json"});
  // In JSON mode a failed read by ID leaves standard output empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "FAILED\nGetting instance failed with: Error response from server. Status code: 404; "
            "message: gone \n\n\n");
}

TEST(InstanceCommand, CrnBeatsName) {
  // The second instance is named like the first one's CRN.
  auto p = StartWithInstances({WebInstance(), PlainInstance(kWebCrn, "1111")});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance", kWebCrn, "--output", "json"});
  ASSERT_EQ(r.err, "");
  // CRN matching wins: the instance named "web" comes back, not the one whose name equals that
  // CRN.
  EXPECT_EQ(nlohmann::json::parse(r.out)["name"], "web");
}

TEST(InstanceCommand, SelectionPrompt) {
  // The name "db - eu" contains the list's own " - " separator and is expected to be printed
  // unchanged.
  auto p = StartWithInstances({WebInstance(), VaultInstance(), PlainInstance("db - eu", "3333")});
  ASSERT_TRUE(p);
  const std::string question = "\nSelect a virtual server:\n1. web - " + kWebCrn + "\n2. vault - " +
                               kVaultCrn + "\n3. db - eu - " + PlainCrn("3333") +
                               "\nEnter a number> ";
  // The range in the complaint follows the number of listed instances, here three.
  const std::string complaint = "Please enter a number between 1 to 3.\n";

  // The empty first answer triggers the complaint and a full re-ask; "2" then selects vault.
  RunResult r = p->Run({"instance"}, "\n2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, question + "\n" + complaint + question + "2\n" + Getting("vault", kVaultCrn) +
                       Heading(19) + VaultRows(19));

  r = p->Run({"instance", "--output", "json"}, "3\n");
  // In JSON mode the prompt and the echoed answer still come first on standard output, ahead of
  // the JSON.
  EXPECT_EQ(r.out.rfind(question + "3\n{", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\"name\": \"db - eu\""), std::string::npos);

  // Standard input ends before an answer.
  r = p->Run({"instance"}, "");
  EXPECT_EQ(r.out, question + "\n");
  // Unlike the EOF failure of instance-delete, this message has no prefix, no trailing space and
  // one fewer newline.
  EXPECT_EQ(r.err, "FAILED\nCould not read from input: EOF\n\n");
}

TEST(InstanceCommand, EmptyAccount) {
  auto p = StartWithInstances({});
  ASSERT_TRUE(p);
  // With no instances, even the bare form prints no selection prompt; it prints only the notice.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"instance"}, {"instance", "web"}, {"instance", "web", "--output", "json"}}) {
    RunResult r = p->Run(args);
    EXPECT_EQ(r.out, kNoInstances);
    EXPECT_EQ(r.err, "");
  }
}

TEST(InstanceCommand, TagsFailureStillShowsTheInstance) {
  nlohmann::json web = WebInstance();
  // tags_error makes the tags lookup fail. The instance is still shown with empty tags, and a
  // warning precedes it in both output modes.
  web["tags_error"] = "tagging is down";
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  const std::string warning = "Loading instance tags failed with: tagging is down\n\n";
  RunResult json = p->Run({"instance", "web", "--output", "json"});
  std::string expected = WebJson();
  const std::string tags = "\"tags\": [\n    \"env:prod\",\n    \"team:web\"\n  ]";
  // This relies on WebJson() containing the tags array exactly as written here. If find returns
  // npos, replace throws std::out_of_range.
  expected.replace(expected.find(tags), tags.size(), "\"tags\": []");
  EXPECT_EQ(json.out, warning + expected);

  RunResult table = p->Run({"instance", "web"});
  std::string rows = WebRows();
  const std::string tagged = Line("Cloud tags", "env:prod, team:web");
  rows.replace(rows.find(tagged), tagged.size(), Line("Cloud tags", ""));
  // In table mode the warning sits between the progress line and the heading.
  EXPECT_EQ(table.out, Getting("web", kWebCrn) + warning + Heading() + rows);
}

TEST(InstanceCommand, EveryRequestCarriesTheToken) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // One request at a time they arrive in this order; in flight at once, the
  // last three in any order.
  const std::vector<std::string> in_order = {"/v2/resource_instances", "/api/v2/dashboard",
                                             "/v2/resource_instances/" + kWebId, "/v3/tags"};
  // "1" limits the command to one request at a time; the empty value lets the last three run
  // together. Their paths are then sorted on both sides, so only the first, the listing, must keep
  // its position.
  for (const char* mode : {"1", ""}) {
    SCOPED_TRACE(std::string("KREST_MAX_PARALLEL=") + mode);
    // The journal is cleared so each mode counts only its own four requests.
    p->emu().ClearJournal();
    RunResult r = p->Run({"instance", "web"}, "", false, {{"KREST_MAX_PARALLEL", mode}});
    ASSERT_EQ(r.err, "");
    auto requests = p->ServiceRequests();
    std::vector<std::string> paths;
    for (const auto& request : requests) paths.push_back(request.path);
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], in_order[0]);
    if (std::string(mode) != "1") std::sort(paths.begin() + 1, paths.end());
    std::vector<std::string> expected = in_order;
    if (std::string(mode) != "1") std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(paths, expected);
    const std::string token = HeaderOf(requests[0], "Authorization");
    // All requests must carry the same bearer token as the first.
    EXPECT_EQ(token.rfind("Bearer ", 0), 0u) << token;
    for (const auto& request : requests) {
      EXPECT_EQ(HeaderOf(request, "Authorization"), token) << request.path;
    }
  }
}

TEST(InstanceCommand, TraceMarksEveryWayOut) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // With tracing on, the entry and exit marks and the failure message all go to standard error, in
  // that order.
  RunResult r = p->Run({"instance", "nope"}, "", false, {{"ARVCTL_TRACE", "true"}});
  const std::size_t enter = r.err.find(">> GetInstance: [instance nope]\n");
  const std::size_t leave = r.err.find("<< GetInstance\n");
  const std::size_t failed = r.err.find("FAILED\nThere is no VS instance");
  ASSERT_NE(enter, std::string::npos) << r.err;
  ASSERT_NE(leave, std::string::npos) << r.err;
  ASSERT_NE(failed, std::string::npos) << r.err;
  EXPECT_LT(enter, leave);
  EXPECT_LT(leave, failed);
  // The login token never reaches the trace.
  const std::string token = HeaderOf(p->ServiceRequests().at(0), "Authorization");
  // substr(7) drops the 7 characters of "Bearer ", so the search looks for the bare token.
  EXPECT_EQ(r.err.find(token.substr(7)), std::string::npos);
}

TEST(InstanceCommand, UsageErrors) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The extra parameter "db" is rejected before any request, so the emulator journal stays empty.
  RunResult r = p->Run({"instance", "web", "db"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("FAILED\nIncorrect Usage of command: instance -> Cause: Unsupported "
                        "parameters [db] \n",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(p->ServiceRequests().empty());
}

}  // namespace instance_test
}  // namespace krest::e2e
