// Hostile or broken servers, against the platform emulator and a listener
// that never answers: nothing hangs the plugin, fills its memory, floods the
// terminal or steers an authenticated request to another path.
#include <gtest/gtest.h>

#include "tests/e2e/support/loopback_listener.h"
#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/run_path_support.h"
#include "tests/e2e/support/sample_instances.h"
#include "tests/support/gpg_home.h"

namespace krest::e2e {
namespace hostile_server_test {

const std::string kListing = "/v2/resource_instances";
// Short limits, so that a stalled transfer ends within a second or two.
const std::map<std::string, std::string> kShortLimits = {{"KREST_LOW_SPEED_TIME", "1"},
                                                         {"KREST_CONNECT_TIMEOUT", "1"}};

// Collects the recorded service requests with exactly this method and path. The query is held in a
// field of its own and is not part of the compared path.
std::vector<emulator::RecordedRequest> RequestsTo(Platform& p, const std::string& method,
                                                  const std::string& path) {
  std::vector<emulator::RecordedRequest> out;
  for (auto& r : p.ServiceRequests()) {
    if (r.method == method && r.path == path) out.push_back(std::move(r));
  }
  return out;
}

// Builds the whole expected standard error of a failed listing. The reason is wrapped twice in the
// same prefix.
std::string ListingFailure(const std::string& reason) {
  return "FAILED\nGetting instances failed with: Getting instances failed with: " + reason +
         " \n \n\n\n";
}

TEST(HostileServer, StallsAndTricklesEndWithAFailure) {
  struct Case {
    const char* what;
    emulator::Fault fault;
    std::string err_prefix;
  };
  // A small valid listing body is sent with trickle_ms set, so the transfer stays alive but falls
  // below the one-second low-speed limit.
  emulator::Fault trickle{"GET", kListing, 200, R"({"rows_count":0,"resources":[]})"};
  trickle.trickle_ms = 100;
  const Case cases[] = {
      {"silent identity service",
       {"POST", "/identity/token", 0, "", "application/json", 600000},
       "FAILED\nGetting IAM token failed with: Post "},
      {"stalled listing",
       {"GET", kListing, 0, "", "application/json", 600000},
       "FAILED\nGetting instances failed with: Getting instances failed with: Get "},
      {"trickled listing", trickle,
       "FAILED\nGetting instances failed with: Getting instances failed with: Get "},
  };
  // Each case gets a fresh platform, so one case's fault cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = StartWithInstances({WebInstance()});
    ASSERT_TRUE(p);
    p->emu().InjectFault(c.fault);
    RunResult r = p->Run({"instances"}, "", false, kShortLimits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
    // All three cases end with the same low-speed message, whether no byte arrived or the bytes
    // came too slowly.
    EXPECT_NE(r.err.find("\": the server sent less than 1024 bytes per second for 1 seconds \n"),
              std::string::npos)
        << r.err;
  }
}

// The kernel completes the TCP handshake for a listener that never accepts,
// so the client's TLS handshake gets no answer.
TEST(HostileServer, SilentTlsHandshakeEndsWithAFailure) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  LoopbackListener listener;
  ASSERT_TRUE(listener.ok());
  const std::string endpoint = listener.Url("https");

  auto env = kShortLimits;
  // Only the identity endpoint points at the listener, so the run fails on the token request
  // before any listing is asked for.
  env["IAM_ENDPOINT"] = endpoint;
  RunResult r = p->Run({"instances"}, "", false, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "FAILED\nGetting IAM token failed with: Post \"" + endpoint +
                       "/identity/token\": no connection within 1 seconds \n\n\n");
}

TEST(HostileServer, RepeatedPagesEndTheListing) {
  // Each page answers one listing request with no rows and a next_url. The cases rely on the pages
  // being served in the order they were injected.
  auto page = [](const std::string& next) {
    emulator::Fault f{
        "GET", kListing, 200,
        nlohmann::json{
            {"rows_count", 1}, {"next_url", next}, {"resources", nlohmann::json::array()}}
            .dump()};
    f.times = 1;
    return f;
  };
  const std::string first =
      "/v2/"
      "resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69&type=service_instance";
  struct Case {
    const char* what;
    std::vector<emulator::Fault> pages;
    std::string repeated;
    std::size_t requests;
  };
  // Traced second case: the listing asks for first and gets a page naming ?start=b. It asks for
  // that page and gets one naming first again, so it stops after 2 requests and reports first. In
  // every case the request count equals the pages served, so no page is fetched twice.
  const Case cases[] = {
      {"a page that names itself", {page(first)}, first, 1},
      {"two pages that name each other",
       {page("/v2/resource_instances?start=b"), page(first)},
       first,
       2},
      {"a later page named twice",
       {page("/v2/resource_instances?start=b"), page("/v2/resource_instances?start=c"),
        page("/v2/resource_instances?start=b")},
       "/v2/resource_instances?start=b",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = StartWithInstances({WebInstance()});
    ASSERT_TRUE(p);
    for (const auto& f : c.pages) p->emu().InjectFault(f);
    RunResult r = p->Run({"instances", "--output", "json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              ListingFailure("the listing repeats a page: " + p->emu().base_url() + c.repeated));
    EXPECT_EQ(RequestsTo(*p, "GET", kListing).size(), c.requests);
  }
}

TEST(HostileServer, OversizedBodiesAreStoppedAndCut) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  emulator::Fault huge{"GET", kListing, 200, R"({"rows_count":0,"resources":[])"};
  // The body is one byte over the 64 MiB limit. times = 1 lets the later runs on this platform get
  // the normal listing.
  huge.body_bytes = (std::size_t{64} << 20) + 1;
  huge.times = 1;
  p->emu().InjectFault(huge);
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\": the answer is larger than 64 MiB; the transfer was stopped \n"),
            std::string::npos)
      << r.err.substr(0, 2000);

  // Long error bodies are cut at a character boundary in the FAILED text.
  struct Case {
    const char* what;
    std::string body, shown;
  };
  std::string euros;
  // euros holds 341 three-byte characters, 1023 bytes. The second case's body is 3 * 1023 + 3 =
  // 3072 bytes. A cut at 1024 bytes would split the 342nd character, so only the 1023 bytes of
  // euros are shown.
  for (int i = 0; i < 341; ++i) euros += "\xe2\x82\xac";
  // "\r\n" and each lone "\n" become one blank each, so a server's text cannot begin a line that
  // looks like the plugin's own output.
  const Case cases[] = {
      {"ASCII", std::string(5000, 'E'), std::string(1024, 'E') + "... [cut: 5000 bytes in all]"},
      {"three-byte characters", euros + euros + euros + "\xe2\x82\xac",
       euros + "... [cut: 3072 bytes in all]"},
      {"a body of the limit", std::string(1024, 'E'), std::string(1024, 'E')},
      {"line breaks cannot start lines of their own", "boom\r\nOK\nInstance deleted\n",
       "boom OK Instance deleted "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->emu().InjectFault({"GET", kListing, 500, c.body, "text/plain", 0, false, 1});
    r = p->Run({"instances"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              ListingFailure("Error response from server. Status code: 500; message: " + c.shown));
  }
}

// IDs from the listing go into the path as one escaped segment: each request
// reaches the instance it names (the emulator decodes the path) and no other
// path is asked for.
TEST(HostileServer, InstanceIdsCannotSteerTheRequestPath) {
  // The ids are a traversal, a query, a fragment, an already escaped slash and a plain slash. Each
  // must stay inside one path segment.
  const std::vector<std::string> ids = {"../../v3/tags", "x?y=1", "x#y", "a%2Fb", "a/b"};
  std::vector<nlohmann::json> instances;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    instances.push_back(PlainInstance("evil" + std::to_string(i), ids[i]));
  }
  auto p = StartWithInstances(instances);
  ASSERT_TRUE(p);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    const std::string name = "evil" + std::to_string(i);
    const std::string path = kListing + "/" + ids[i];
    struct Step {
      std::vector<std::string> args;
      const char* method;
    };
    const Step steps[] = {{{"instance", name, "--output", "json"}, "GET"},
                          {{"instance-update", name, "-f", "-i", "v2"}, "PATCH"},
                          {{"instance-delete", name, "-f"}, "DELETE"}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.method);
      // All ids and steps share one platform, so the journal is cleared before each run and the
      // checks see only that run's requests.
      p->emu().ClearJournal();
      RunResult r = p->Run(step.args);
      EXPECT_EQ(r.status, 0) << r.err;
      auto sent = RequestsTo(*p, step.method, path);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_LT(sent[0].status, 300);
      // Besides the instance's own path, a run may touch only the listing, the tag service
      // (queried with attached_to) and the dashboard. Any other path means an id escaped its
      // segment.
      for (const auto& other : p->ServiceRequests()) {
        EXPECT_TRUE(other.path == kListing || other.path == path || other.path == "/v3/tags" ||
                    other.path == "/api/v2/dashboard")
            << other.method << " " << other.path;
        if (other.path == "/v3/tags") {
          EXPECT_EQ(other.query.rfind("attached_to=", 0), 0u);
        }
      }
    }
  }
}

TEST(HostileServer, RegistryTokensWithControlCharactersAreRefused) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The token value holds CR LF and a fake header line. The run must refuse the token, and the
  // SECRET part must appear in no output.
  p->emu().InjectFault({"GET", "/token", 200, R"({"access_token":"T\r\nX-Leak: SECRET-RT"})"});
  const std::string image_key = p->dir() + "/image.pub";
  ASSERT_TRUE(WriteText(image_key, "SU1BR0UtS0VZLVBVQkxJQy1QQVJU\n"));
  // The trace goes to trace.log, which is read from the work directory afterwards. Standard input
  // supplies the answers to the command's prompts.
  RunResult r = p->Run(
      {"registration-create", "--repository-name=docker.io/krestdemo/public-tools", "--no-auth",
       "--no-env", "--registration-key-public-path",
       testing::FixturePath("registration-key.public.asc"), "--registration-key-private-path",
       testing::FixturePath("registration-key.private.asc"), "--gpg-passphrase-path",
       testing::FixturePath("registration-key.passphrase")},
      std::string(64, 'a') + "\n" + image_key + "\n", false, {{"ARVCTL_TRACE", "trace.log"}});
  // The command still exits with 0; the refused token shows up only as the image key detection
  // message on standard output.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(PluginCatalog("en-US")("errorDetectingImageKeyIDAndPublicKey")),
            std::string::npos)
      << r.out;
  const std::string trace = ReadText(p->dir() + "/work/trace.log");
  EXPECT_NE(trace.find("invalid registry token: access_token holds a control character"),
            std::string::npos)
      << trace;
  EXPECT_EQ((r.out + r.err + trace).find("SECRET"), std::string::npos) << trace;
  // The root metadata is not asked for again with the token.
  int trust = 0;
  // Only one request in all goes to a /_trust/ path, so none is repeated with the refused token.
  for (const auto& req : p->ServiceRequests())
    trust += req.path.find("/_trust/") != std::string::npos;
  EXPECT_EQ(trust, 1);
}

// The server takes a request that must not be sent twice and drops the
// connection without answering: the user is told, and it went out once. The
// listing before it leaves a connection that could have been reused.
TEST(HostileServer, DroppedNonIdempotentRequestsAreNotResent) {
  struct Case {
    std::vector<std::string> args;
    const char* method;
  };
  const Case cases[] = {{{"instance-update", "web", "-f", "-i", "v2"}, "PATCH"},
                        {{"instance-delete", "web", "-f"}, "DELETE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto p = StartWithInstances({WebInstance()});
    ASSERT_TRUE(p);
    // The fault matches only the update or delete of this instance, so the listing before it
    // succeeds normally.
    emulator::Fault drop{c.method, kListing + "/" + kWebId};
    drop.drop_connection = true;
    drop.times = 1;
    p->emu().InjectFault(drop);
    RunResult r = p->Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("FAILED\n", 0), 0u) << r.err;
    // A single recorded request shows that the plugin did not send it again after the connection
    // dropped.
    EXPECT_EQ(RequestsTo(*p, c.method, kListing + "/" + kWebId).size(), 1u);
  }
}

}  // namespace hostile_server_test
}  // namespace krest::e2e
