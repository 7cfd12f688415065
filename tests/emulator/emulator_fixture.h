// Starts an emulator per test with a CA file to verify it against, and a
// client on one reused curl handle.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "https_client.h"
#include "tools/emulator/default_fixture.h"
#include "tools/emulator/emulator.h"

namespace emulator_test {

inline constexpr char kCatalogId[] = "3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69";
inline constexpr char kAccount[] = "6163378c06af1a7b2945a4157604728c";
// The query repeats kCatalogId, so the two must change together.
inline constexpr char kListPath[] =
    "/v2/resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69"
    "&type=service_instance";

// Default-fixture instances used across the tests.
inline constexpr char kWebFrontendCrn[] =
    "crn:v1:arvenna:public:krest:eu-de-1:a/6163378c06af1a7b2945a4157604728c:"
    "a2519c94-e7d7-4cc4-bb69-84b851796fc7::";
inline constexpr char kWebFrontendId[] = "a2519c94-e7d7-4cc4-bb69-84b851796fc7";

// Parses anew on each call, so a test may edit the returned copy freely.
inline nlohmann::json DefaultFixture() {
  return nlohmann::json::parse(emulator::DefaultFixtureJson());
}

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart({}); }

  // The client is released before the emulator it talks to, and the CA file is removed only if
  // Restart got far enough to name it.
  void TearDown() override {
    client_.reset();
    emu_.reset();
    if (!ca_path_.empty()) std::remove(ca_path_.c_str());
  }

  void Restart(const emulator::Options& options) {
    // The old client and emulator are released before a new emulator starts.
    client_.reset();
    emu_.reset();
    auto started = emulator::Emulator::Start(options);
    // On failure, ASSERT returns from this void method early and leaves emu_ and client_ null.
    ASSERT_TRUE(started.ok()) << started.error().message();
    emu_ = std::move(started.value());
    // The process ID plus the counter gives each CA file its own name across restarts, tests and
    // parallel test processes.
    static std::atomic<int> counter{0};
    ca_path_ = ::testing::TempDir() + "emulator-ca-" + std::to_string(getpid()) + "-" +
               std::to_string(++counter) + ".pem";
    // WriteCa returns a value only on failure, so an empty result means the file was written.
    ASSERT_FALSE(emu_->WriteCa(ca_path_).has_value());
    client_ = std::make_unique<HttpsClient>(ca_path_);
  }

  void RestartWithFixture(const nlohmann::json& fixture, int page_size = 100) {
    emulator::Options options;
    options.fixture_json = fixture.dump();
    options.page_size = page_size;
    Restart(options);
  }

  std::string Url(const std::string& path) const { return emu_->base_url() + path; }
  // Reads the current emulator's token on each call, so requests made after a Restart carry the
  // new token.
  std::string Bearer() const { return "Authorization: Bearer " + emu_->access_token(); }

  Reply Get(const std::string& path) { return client_->Get(Url(path), {Bearer()}); }
  Reply Send(const std::string& method, const std::string& path, const std::string& body = {}) {
    return client_->Send(method, Url(path), {Bearer(), "Content-Type: application/json"}, body);
  }

  std::unique_ptr<emulator::Emulator> emu_;
  std::unique_ptr<HttpsClient> client_;
  std::string ca_path_;
};

}  // namespace emulator_test
