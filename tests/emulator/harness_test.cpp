// What tests rely on besides the services: faults, the request journal, the
// connection count, route errors and start-up errors.
#include <chrono>
#include <future>
#include <thread>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

// A GET route that answers 200 when nothing interferes, used as the probe in several tests.
const std::string kGroups = std::string("/v2/resource_groups?account_id=") + kAccount;

using HarnessTest = EmulatorTest;

// Faults match on method and path prefix, and times counts down with each faulted reply.
TEST_F(HarnessTest, FaultReplacesTheAnswerForItsMethodAndTimes) {
  emulator::Fault fault;
  fault.method = "GET";
  fault.path_prefix = "/v2/resource_groups";
  fault.status = 503;
  fault.body = R"({"message":"maintenance"})";
  fault.times = 2;
  emu_->InjectFault(fault);

  // The POST is not faulted because the fault is GET-only, so the normal router answers 405 for
  // that path.
  EXPECT_EQ(Send("POST", "/v2/resource_groups", "{}").status, 405) << "other methods pass";
  for (int i = 0; i < 2; ++i) {
    Reply r = Get(kGroups);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, fault.body);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
  }
  EXPECT_EQ(Get(kGroups).status, 200) << "the fault is used up";

  // With times -1 the fault is never used up, as the two 500 answers show; only ClearFaults
  // removes it.
  fault.times = -1;
  fault.status = 500;
  emu_->InjectFault(fault);
  EXPECT_EQ(Get(kGroups).status, 500);
  EXPECT_EQ(Get(kGroups).status, 500);
  emu_->ClearFaults();
  EXPECT_EQ(Get(kGroups).status, 200);
}

// A dropped connection gives a curl error and HTTP status 0, and the journal records the request
// with status 0; times 1 lets the next request through.
TEST_F(HarnessTest, DroppedConnectionGivesNoAnswer) {
  emulator::Fault fault;
  fault.path_prefix = "/v3/tags";
  fault.drop_connection = true;
  fault.times = 1;
  emu_->InjectFault(fault);
  Reply dropped = Get(std::string("/v3/tags?attached_to=") + kWebFrontendCrn);
  EXPECT_NE(dropped.code, CURLE_OK);
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(emu_->Journal().back().status, 0);
  EXPECT_EQ(Get(std::string("/v3/tags?attached_to=") + kWebFrontendCrn).status, 200);
}

// A fault with only a delay and no status lets the normal handler answer after the wait.
TEST_F(HarnessTest, DelayOnlyFaultKeepsTheNormalAnswer) {
  emulator::Fault fault;
  fault.path_prefix = "/v2/";
  fault.delay_ms = 1;
  emu_->InjectFault(fault);
  EXPECT_EQ(Get(kGroups).status, 200);
}

TEST_F(HarnessTest, StoppingEndsALongDelayWithoutAnAnswer) {
  emulator::Fault fault;
  fault.path_prefix = "/v2/resource_groups";
  // 600000 ms is ten minutes, so the test passes only if destroying the emulator cuts the wait
  // short.
  fault.delay_ms = 600000;
  emu_->InjectFault(fault);
  const int before = emu_->ConnectionCount();
  HttpsClient other(ca_path_);
  // Copied before the task starts so the task uses only its own values and its own client, not the
  // fixture's.
  const std::string url = Url(kGroups), auth = Bearer();
  std::future<Reply> pending =
      std::async(std::launch::async, [&other, url, auth] { return other.Get(url, {auth}); });
  // Busy-waits until the server has accepted the new connection, or the reply came back early, so
  // the stop happens while the request is being delayed.
  while (emu_->ConnectionCount() == before &&
         pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  // Far below the injected delay: the stop must not wait for it.
  std::future<void> stopped = std::async(std::launch::async, [this] { emu_.reset(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The cut-off request gets no HTTP answer, hence status 0.
  EXPECT_EQ(pending.get().status, 0);
}

TEST_F(HarnessTest, JournalRecordsRequestsButNotControlRoutes) {
  // Cleared first so that only the PATCH below is in the journal.
  emu_->ClearJournal();
  const std::string body = R"({"name":"","parameters":{"number":3}})";
  Reply r =
      Send("PATCH", std::string("/v2/resource_instances/") + kWebFrontendId + "?x=a%20b", body);
  ASSERT_EQ(r.status, 202);
  // A control route call, which must not be journaled; the size check below relies on that.
  client_->Get(Url("/_emulator/connections"));

  std::vector<emulator::RecordedRequest> journal = emu_->Journal();
  ASSERT_EQ(journal.size(), 1u);
  const emulator::RecordedRequest& rec = journal[0];
  EXPECT_EQ(rec.method, "PATCH");
  // The query is kept apart from the path and stays percent-encoded.
  EXPECT_EQ(rec.path, std::string("/v2/resource_instances/") + kWebFrontendId);
  EXPECT_EQ(rec.query, "x=a%20b");
  EXPECT_EQ(rec.body, body);
  EXPECT_EQ(rec.status, 202);
  auto auth = rec.headers.find("Authorization");
  ASSERT_NE(auth, rec.headers.end());
  EXPECT_EQ("Authorization: " + auth->second, Bearer());
  // Header values are stored without their names, and server-side variables such as REMOTE_ADDR
  // are not recorded as headers.
  EXPECT_EQ(rec.headers.count("REMOTE_ADDR"), 0u);

  // The executable's control route shows the same journal.
  nlohmann::json listed = client_->Get(Url("/_emulator/journal")).Json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], 202);

  emu_->ClearJournal();
  EXPECT_TRUE(emu_->Journal().empty());
}

// POST /_emulator/faults takes a fault as JSON, answering 201 on success and 400 for a wrongly
// typed member; update-answers-200 with count 1 turns the next PATCH's 202 into 200.
TEST_F(HarnessTest, ControlRoutesInjectFaultsAndSetUpdateAnswers) {
  Reply added = client_->Send("POST", Url("/_emulator/faults"), {},
                              R"({"path_prefix":"/v3/tags","status":502,"times":1})");
  ASSERT_EQ(added.status, 201) << added.body;
  EXPECT_EQ(Get(std::string("/v3/tags?attached_to=") + kWebFrontendCrn).status, 502);
  EXPECT_EQ(client_->Send("POST", Url("/_emulator/faults"), {}, R"({"status":"x"})").status, 400);

  ASSERT_EQ(
      client_->Send("POST", Url("/_emulator/update-answers-200"), {}, R"({"count":1})").status,
      204);
  EXPECT_EQ(Send("PATCH", std::string("/v2/resource_instances/") + kWebFrontendId, "{}").status,
            200);
  nlohmann::json tokens = client_->Get(Url("/_emulator/tokens")).Json();
  EXPECT_EQ(tokens["refresh_token"], emu_->refresh_token());
  EXPECT_EQ(client_->Get(Url("/_emulator/nothing")).status, 404);
}

// Connections are counted as they are accepted: three requests on the fixture's one reused handle
// add one, and a second client adds another.
TEST_F(HarnessTest, ReusedHandleCountsOneConnection) {
  const int before = emu_->ConnectionCount();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(kGroups).status, 200);
  EXPECT_EQ(emu_->ConnectionCount(), before + 1);
  HttpsClient other(ca_path_);
  EXPECT_EQ(other.Get(Url(kGroups), {Bearer()}).status, 200);
  EXPECT_EQ(emu_->ConnectionCount(), before + 2);
}

TEST_F(HarnessTest, UnknownRoutesWrongMethodsAndRedirects) {
  Reply unknown = Get("/v9/nothing/here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.Json().is_object()) << unknown.body;
  // The root path is not a route either.
  EXPECT_EQ(client_->Get(Url("/")).status, 404);

  Reply wrong = Send("PUT", "/v2/resource_instances", "{}");
  EXPECT_EQ(wrong.status, 405);
  // The Allow header lists the methods the path does take.
  EXPECT_EQ(wrong.Header("Allow"), "GET, POST");

  // The to parameter is percent-decoded into Location; curl does not follow redirects by default,
  // so the 302 itself comes back and port 1 is never contacted.
  Reply redirect = client_->Get(Url("/redirect?to=https%3A%2F%2F127.0.0.1%3A1%2Fx"));
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.Header("Location"), "https://127.0.0.1:1/x");
}

TEST_F(HarnessTest, PlainHttpToTheTlsPortGetsNoAnswer) {
  std::string url = Url("/v2/resource_groups");
  // Swaps the https scheme for http so a plain request reaches the TLS listener.
  url.replace(0, 5, "http");
  Reply r = client_->Get(url);
  EXPECT_NE(r.status, 200);
  EXPECT_EQ(Get(kGroups).status, 200) << "the server survives it";
}

// Each bad fixture or option makes Start fail instead of serving; first stays alive to the end so
// its port stays bound, and the second Start must fail with a message naming that port.
TEST(EmulatorStart, RefusesBadFixturesOptionsAndBusyPorts) {
  struct Case {
    const char* name;
    emulator::Options options;
  };
  emulator::Options not_json, no_account, bad_type, bad_page;
  not_json.fixture_json = "{";
  no_account.fixture_json = R"({"instances":[]})";
  bad_type.fixture_json = R"({"account":{"guid":"a"},"instances":[{"crn":7}]})";
  bad_page.page_size = 0;
  for (const Case& c : std::vector<Case>{{"not JSON", not_json},
                                         {"no account", no_account},
                                         {"CRN not a text", bad_type},
                                         {"page size 0", bad_page}}) {
    SCOPED_TRACE(c.name);
    auto started = emulator::Emulator::Start(c.options);
    EXPECT_FALSE(started.ok());
  }

  auto first = emulator::Emulator::Start({});
  ASSERT_TRUE(first.ok()) << first.error().message();
  emulator::Options same_port;
  same_port.port = first.value()->port();
  auto second = emulator::Emulator::Start(same_port);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().message().find(std::to_string(same_port.port)), std::string::npos);
}

}  // namespace
}  // namespace emulator_test
