// The concurrent transport against the platform emulator over real TLS:
// announced requests are answered to the caller that asks for them, in the
// caller's order, and every transfer keeps the single-handle transport's
// policy (trust, redirects, credentials, header checks).
#include "sdk/rest/parallel_transport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "sdk/rest/client.h"
#include "sdk/rest/curl_transport.h"
#include "sdk/rest/url.h"
#include "tools/emulator/emulator.h"

namespace sdk::rest {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kParallelIds = {
    "a2519c94-e7d7-4cc4-bb69-84b851796fc7", "4ea0b4bd-a91e-4ea0-9230-416cec199a05",
    "8af54656-d636-4bcc-af6f-05a3120b056b", "b1c17e63-f52a-46ba-a527-e4cc0e1e79c4",
    "6199e9ab-e291-40c6-b46a-5297b1bc9f9c", "2b80b6ac-63de-4b8a-aa5c-07e25b8b3de7"};

// Starts an emulator with 10 ms latency, writes its CA into a fresh temporary directory and points
// SSL_CERT_FILE at it for TLS verification; TearDown unsets the variable, stops the emulator and
// deletes the directory.
class ParallelTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator::Options options;
    options.latency_ms = 10;
    auto started = emulator::Emulator::Start(options);
    ASSERT_TRUE(started.ok()) << started.error().message();
    emu_ = std::move(started.value());
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array, not
    // a string literal.
    char tmpl[] = "/tmp/krest-parallel-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ca_ = (fs::path(dir_) / "ca.pem").string();
    ASSERT_FALSE(emu_->WriteCa(ca_));
    SetCert(ca_);
    // Proxy variables are cleared so every transfer goes straight to the emulator's port.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(name);
  }
  void TearDown() override {
    SetCert(std::nullopt);
    emu_.reset();
    fs::remove_all(dir_);
  }

  static void SetCert(const std::optional<std::string>& file) {
    if (file) {
      setenv("SSL_CERT_FILE", file->c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
  }
  std::string Url(const std::string& path) const { return emu_->base_url() + path; }
  HttpRequest Get(const std::string& path, HeaderLines headers = {}) const {
    // The bearer header is added only when the caller passes no headers; a given list replaces it,
    // so such a case sends no Authorization unless it names one.
    if (headers.empty()) headers = {{"Authorization", "Bearer " + emu_->access_token()}};
    return {"GET", Url(path), std::move(headers), ""};
  }

  std::unique_ptr<emulator::Emulator> emu_;
  std::string dir_, ca_;
};

TEST_F(ParallelTransportTest, AnswersGoToTheirRequestsInTheCallersOrder) {
  ParallelTransport transport(3);
  // Connections already counted before this test are subtracted, so the final bound covers only
  // the ones these requests open.
  const int before = emu_->ConnectionCount();
  for (const std::string& id : kParallelIds)
    transport.Prefetch(Get("/v2/resource_instances/" + id));
  // Asked for in the reverse order, and one that was never announced.
  for (auto id = kParallelIds.rbegin(); id != kParallelIds.rend(); ++id) {
    // The last announced request is asked for first, so answers must be matched to their request,
    // not handed out in arrival order.
    auto answer = transport.RoundTrip(Get("/v2/resource_instances/" + *id));
    ASSERT_TRUE(answer.ok()) << answer.error().message();
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("\"guid\":\"" + *id + "\""), std::string::npos) << answer->body;
    EXPECT_TRUE(answer->received.has_value());
  }
  // The first id's announced answer was already taken, so this request goes out again; that makes
  // the journal 6 + 1 = 7 entries.
  auto fresh = transport.RoundTrip(Get("/v2/resource_instances/" + kParallelIds[0]));
  ASSERT_TRUE(fresh.ok()) << fresh.error().message();
  EXPECT_EQ(fresh->status, 200);
  // Each request went out once, over at most three connections, reused.
  EXPECT_EQ(emu_->Journal().size(), kParallelIds.size() + 1);
  // Seven requests over at most three new connections means connections were reused.
  EXPECT_LE(emu_->ConnectionCount() - before, 3);
}

// The same request through both transports (announced first for the
// concurrent one) gives the same outcome and the same requests at the server.
TEST_F(ParallelTransportTest, EveryTransferKeepsThePolicy) {
  const std::string bearer = "Bearer " + emu_->access_token();
  const std::string other_host =
      "https://localhost:" + std::to_string(emu_->port()) + "/v2/resource_instances";
  // Plain http on the emulator's port; a redirect here must be refused by both transports.
  const std::string plain = "http://127.0.0.1:" + std::to_string(emu_->port()) + "/v2/x";
  struct Case {
    const char* name;
    HttpRequest request;
    std::optional<std::string> cert_file;  // SSL_CERT_FILE; nothing: unset
  };
  const std::vector<Case> cases = {
      {"redirect to another host drops the token",
       Get("/redirect?to=" + QueryEscape(other_host), {{"Authorization", bearer}}), ca_},
      {"redirect to http is refused", Get("/redirect?to=" + QueryEscape(plain)), ca_},
      {"a peer outside the trusted certificates is refused", Get("/v2/resource_instances"),
       std::nullopt},
      {"a header value with a line break is refused",
       Get("/v2/resource_instances", {{"X-Bad", "a\r\nInjected: 1"}}), ca_},
      {"POST after 302 continues as GET",
       {"POST",
        Url("/redirect?to=" + QueryEscape(Url("/v2/resource_instances"))),
        {{"Authorization", bearer}, {"Content-Type", "application/json"}},
        "{}"},
       ca_},
  };
  // Each transport runs against a cleared journal, so each journal holds only its own requests;
  // outcome, status or exact error message, and the server-side method, path and headers must all
  // agree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before either transport runs; the untrusted-peer case unsets it so both see no trusted
    // CA.
    SetCert(c.cert_file);
    emu_->ClearJournal();
    auto single = CurlTransport().RoundTrip(c.request);
    auto single_journal = emu_->Journal();
    emu_->ClearJournal();
    // A new concurrent transport per case, given the request once before asking for it.
    ParallelTransport parallel(2);
    parallel.Prefetch(c.request);
    auto concurrent = parallel.RoundTrip(c.request);
    auto concurrent_journal = emu_->Journal();

    ASSERT_EQ(concurrent.ok(), single.ok());
    if (single.ok()) {
      EXPECT_EQ(concurrent->status, single->status);
    } else {
      EXPECT_EQ(concurrent.error().message(), single.error().message());
    }
    ASSERT_EQ(concurrent_journal.size(), single_journal.size());
    for (std::size_t i = 0; i < single_journal.size(); ++i) {
      EXPECT_EQ(concurrent_journal[i].method, single_journal[i].method);
      EXPECT_EQ(concurrent_journal[i].path, single_journal[i].path);
      EXPECT_EQ(concurrent_journal[i].headers, single_journal[i].headers);
    }
  }
  // Leaves the fixture's CA in place whatever the last case set.
  SetCert(ca_);
}

}  // namespace
}  // namespace sdk::rest
