// `krest instance-delete` against the platform emulator: the confirmation,
// the selection prompt before it, and every answer of the resource controller.
#include <gtest/gtest.h>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace instance_delete_test {

const std::string kQuestion = "\n Are you sure you want to delete the service instance? [y/N]> ";
// Path the DELETE for the web instance must hit; it is built from the instance ID, kWebId, and not
// from its CRN.
const std::string kWebPath = "/v2/resource_instances/" + kWebId;

// Progress line printed before the request is sent. It appears even in runs that fail afterwards,
// and OtherAnswersFail expects it to be the whole of standard output.
std::string Deleting(const std::string& name, const std::string& crn) {
  return "\n Deleting service instance " + name + " (" + crn + ") ... \n\n";
}

// Restore hint that follows both the "deleted" and the "accepted" outcomes.
// RestoreHintsInTheCommandColour spells the same text out again with colour codes, so a wording
// change has to be made in both places.
std::string Restore() {
  return "You can restore a resource within 7 days after you delete it. \nYou can run the 'arvctl "
         "resource reclamations' command to check the resources that you can restore. \nTo "
         "irrecoverable delete the instance run the 'arvctl resource reclamation-delete "
         "RECLAMATION_ID' command.\n";
}

// Outcome for the 200 and 204 answers. The 202 case in StatusesOfTheEmulatedController builds its
// own "accepted" wording around the same Restore() text.
std::string Deleted(const std::string& name, const std::string& crn) {
  return "OK\nService instance '" + name + " (" + crn + ")' was deleted. \n" + Restore();
}

// Starts an emulator whose fixture holds the given instances, with an optional "options" object
// such as delete_status. On a startup failure it records a non-fatal failure and returns nullptr,
// so every test must ASSERT_TRUE the result before dereferencing it.
std::unique_ptr<Platform> StartWith(const std::vector<nlohmann::json>& instances,
                                    const nlohmann::json& options = nullptr) {
  nlohmann::json fixture = nlohmann::json::parse(FixtureWithInstances(nlohmann::json(instances)));
  // The null default writes no "options" key at all, which leaves the emulator's own answers in
  // place.
  if (!options.is_null()) fixture["options"] = options;
  PlatformOptions platform_options;
  platform_options.emulator.fixture_json = fixture.dump();
  auto platform = Platform::Start(platform_options);
  // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value. The caller's ASSERT_TRUE is what stops the test.
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

// The requests other than the listing.
std::vector<emulator::RecordedRequest> Deletions(const Platform& p) {
  std::vector<emulator::RecordedRequest> out;
  for (auto& r : p.ServiceRequests()) {
    // Every non-GET request counts. A stray POST or PUT would therefore also break the size
    // checks, not only an extra DELETE.
    if (r.method != "GET") out.push_back(r);
  }
  return out;
}

// Reads the emulator's stored state and returns the "removed" flag of the instance whose id equals
// the CRN. An unknown CRN, or a missing flag, also reads as false, so EXPECT_FALSE cannot tell a
// kept instance from one that never existed.
bool IsRemoved(Platform& p, const std::string& crn) {
  const nlohmann::json state = p.emu().State();
  for (const auto& i : state["instances"]) {
    if (i.value("id", std::string()) == crn) return i.value("removed", false);
  }
  return false;
}

TEST(InstanceDeleteCommand, ConfirmedByStandardInput) {
  auto p = StartWith({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  // "yes\n" is fed on standard input as the answer to the confirmation. The expected output shows
  // that answer again right after the question.
  RunResult r = p->Run({"instance-delete", "web"}, "yes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kQuestion + "yes\n" + Deleting("web", kWebCrn) + Deleted("web", kWebCrn));
  auto sent = Deletions(*p);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].path, kWebPath);
  EXPECT_EQ(sent[0].body, "");
  // The same login token as the listing.
  EXPECT_EQ(HeaderOf(sent[0], "Authorization"),
            HeaderOf(p->ServiceRequests().at(0), "Authorization"));
  // Both instances are checked, so a delete that removed the wrong record, or every record, would
  // also fail.
  EXPECT_TRUE(IsRemoved(*p, kWebCrn));
  EXPECT_FALSE(IsRemoved(*p, kVaultCrn));
}

TEST(InstanceDeleteCommand, ForceAsksNothing) {
  // The short and long flags must behave alike. Each gets a fresh emulator so the one-deletion
  // count is not polluted by the other run.
  for (const char* flag : {"-f", "--force"}) {
    SCOPED_TRACE(flag);
    auto p = StartWith({WebInstance(), VaultInstance()});
    ASSERT_TRUE(p);
    // No standard input is given. If the flag did not skip the confirmation, the question text
    // would show up in the output and the comparison would fail.
    RunResult r = p->Run({"instance-delete", kVaultCrn, flag});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Deleting("vault", kVaultCrn) + Deleted("vault", kVaultCrn));
    ASSERT_EQ(Deletions(*p).size(), 1u);
    EXPECT_EQ(Deletions(*p)[0].path, "/v2/resource_instances/" + kVaultId);
  }
}

TEST(InstanceDeleteCommand, DeclinedSendsNothing) {
  // One emulator serves all four runs below, so the final empty Deletions check proves that none
  // of them sent a request.
  auto p = StartWith({WebInstance()});
  ASSERT_TRUE(p);
  // An empty answer keeps the default no; an unclear one is asked again.
  for (const std::string& input :
       {std::string("n\n"), std::string("\n"), std::string("maybe\nno\n")}) {
    SCOPED_TRACE(input);
    RunResult r = p->Run({"instance-delete", "web"}, input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Only the tail is compared because the number of prompts depends on the input. 25 is the
    // length of that literal, so the number and the text must change together.
    EXPECT_EQ(r.out.substr(r.out.size() - 25), "\n Deletion cancelled.\nOK\n");
  }
  // The re-ask case is checked in full: the complaint follows the bad answer, then the whole
  // question is printed again.
  RunResult r = p->Run({"instance-delete", "web"}, "maybe\nno\n");
  EXPECT_EQ(r.out, kQuestion + "maybe\nPlease enter 'y', 'n', 'yes' or 'no'.\n" + kQuestion +
                       "no\n\n Deletion cancelled.\nOK\n");
  EXPECT_TRUE(Deletions(*p).empty());
}

TEST(InstanceDeleteCommand, EndOfInputIsNoYes) {
  auto p = StartWith({WebInstance()});
  ASSERT_TRUE(p);
  // Empty standard input is not read as the default no. It ends with status 1 and a failure
  // message on standard error, and nothing is sent.
  RunResult r = p->Run({"instance-delete", "web"}, "");
  EXPECT_EQ(r.status, 1);
  // A newline is still printed after the question even though no answer was read.
  EXPECT_EQ(r.out, kQuestion + "\n");
  EXPECT_EQ(r.err, "FAILED\nDeletion failed with: Could not read from input: EOF \n\n\n");
  EXPECT_TRUE(Deletions(*p).empty());
  EXPECT_FALSE(IsRemoved(*p, kWebCrn));
}

TEST(InstanceDeleteCommand, SelectionComesBeforeTheQuestion) {
  auto p = StartWith({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  // "2" picks the second listed instance, and only then does "y" answer the confirmation.
  RunResult r = p->Run({"instance-delete"}, "2\ny\n");
  EXPECT_EQ(r.err, "");
  // The selection list numbers the instances in fixture order as "name - CRN".
  EXPECT_EQ(r.out, "\nSelect a virtual server:\n1. web - " + kWebCrn + "\n2. vault - " + kVaultCrn +
                       "\nEnter a number> 2\n" + kQuestion + "y\n" + Deleting("vault", kVaultCrn) +
                       Deleted("vault", kVaultCrn));
  ASSERT_EQ(Deletions(*p).size(), 1u);
  EXPECT_EQ(Deletions(*p)[0].path, "/v2/resource_instances/" + kVaultId);
}

TEST(InstanceDeleteCommand, StatusesOfTheEmulatedController) {
  // 200, 202 and 204 as the controller itself answers them.
  struct Case {
    // Status the emulator is told to answer the DELETE with.
    int status;
    // Everything expected on standard output after the progress line.
    std::string outcome;
  };
  const std::string accepted = "OK\nDeletion request for service instance 'web (" + kWebCrn +
                               ")' was accepted. \n" + Restore();
  for (const Case& c : {Case{200, Deleted("web", kWebCrn)}, Case{202, accepted},
                        Case{204, Deleted("web", kWebCrn)}}) {
    SCOPED_TRACE(c.status);
    // The delete_status option makes the emulator itself answer with the code. The later tests use
    // InjectFault instead.
    auto p = StartWith({WebInstance()}, {{"delete_status", c.status}});
    ASSERT_TRUE(p);
    RunResult r = p->Run({"instance-delete", "web", "-f"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Deleting("web", kWebCrn) + c.outcome);
    ASSERT_EQ(Deletions(*p).size(), 1u);
    // The recorded status confirms the emulator really answered with the case's code.
    EXPECT_EQ(Deletions(*p)[0].status, c.status);
  }
}

// 404 and 410 end with status 0 and an empty standard error; the warning replaces the OK outcome
// on standard output.
TEST(InstanceDeleteCommand, GoneOrMissingIsAWarning) {
  struct Case {
    int status;
    std::string warning;
  };
  for (const Case& c : {Case{404, "Service instance 'web (" + kWebCrn + ")' could not be found.\n"},
                        Case{410, "Service instance 'web (" + kWebCrn +
                                      ")' was previously deleted and is no longer available.\n"}}) {
    SCOPED_TRACE(c.status);
    auto p = StartWith({WebInstance()});
    ASSERT_TRUE(p);
    // The injected answer replaces the emulator's reply to this DELETE. Its body message does not
    // reach the output.
    p->emu().InjectFault({"DELETE", kWebPath, c.status, R"({"message":"no such instance"})"});
    RunResult r = p->Run({"instance-delete", "web", "--force"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Deleting("web", kWebCrn) + c.warning);
  }
}

TEST(InstanceDeleteCommand, OtherAnswersFail) {
  struct Case {
    emulator::Fault fault;
    std::string err;
  };
  // Only method and path are set; drop_connection makes the request go unanswered, so there is no
  // status or body.
  emulator::Fault dropped{"DELETE", kWebPath};
  dropped.drop_connection = true;
  const std::vector<Case> cases = {
      {{"DELETE", kWebPath, 500, "broken"},
       "FAILED\nDeleting service instance failed with: 'Error response from server. Status "
       "code: 500; message: broken' \n\n\n"},
      {{"DELETE", kWebPath, 409, R"({"message":"locked"})"},
       "FAILED\nDeleting service instance failed with: 'Error response from server. Status "
       "code: 409; message: {\"message\":\"locked\"}' \n\n\n"},
      // A success outside the table leaves no error to name.
      {{"DELETE", kWebPath, 201, R"({"name":"web"})"},
       "FAILED\nDeleting service instance failed with: '<no value>' \n\n\n"},
  };
  // Each case gets a fresh emulator so one injected fault cannot carry over into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.status);
    auto p = StartWith({WebInstance()});
    ASSERT_TRUE(p);
    p->emu().InjectFault(c.fault);
    RunResult r = p->Run({"instance-delete", "web", "-f"});
    EXPECT_EQ(r.status, 1);
    // The progress line is printed before the request, and nothing follows it on standard output.
    EXPECT_EQ(r.out, Deleting("web", kWebCrn));
    EXPECT_EQ(r.err, c.err);
  }
  // No answer at all.
  auto p = StartWith({WebInstance()});
  ASSERT_TRUE(p);
  p->emu().InjectFault(dropped);
  RunResult r = p->Run({"instance-delete", "web", "-f"});
  EXPECT_EQ(r.status, 1);
  // Only the prefix is checked; the transport error text after the quote is not pinned here.
  EXPECT_EQ(r.err.rfind("FAILED\nDeleting service instance failed with: '", 0), 0u) << r.err;
  // The dropped request leaves the instance unremoved in the emulator's state.
  EXPECT_FALSE(IsRemoved(*p, kWebCrn));
}

TEST(InstanceDeleteCommand, RestoreHintsInTheCommandColour) {
  auto p = StartWith({WebInstance()});
  ASSERT_TRUE(p);
  // colors=true turns on ANSI escapes: bold cyan (36;1) for name and CRN, bold green (32;1) for
  // OK, and bold yellow (33;1) for the commands in the restore hint.
  RunResult r = p->Run({"instance-delete", "web", "-f"}, "", /*colors=*/true);
  EXPECT_EQ(r.err, "");
  const std::string name = "\x1b[36;1mweb\x1b[0m";
  const std::string crn = "\x1b[36;1m" + kWebCrn + "\x1b[0m";
  EXPECT_EQ(r.out, "\n Deleting service instance " + name + " (" + crn + ") ... \n\n" +
                       "\x1b[32;1mOK\x1b[0m\nService instance '" + name + " (" + crn +
                       ")' was deleted. \nYou can restore a resource within 7 days after you "
                       "delete it. \nYou can run the '\x1b[33;1marvctl resource "
                       "reclamations\x1b[0m' command to check the resources that you can "
                       "restore. \nTo irrecoverable delete the instance run the "
                       "'\x1b[33;1marvctl resource reclamation-delete RECLAMATION_ID\x1b[0m' "
                       "command.\n");
}

TEST(InstanceDeleteCommand, LookupFailures) {
  // The second instance is also named "web", so looking up "web" by name must fail as ambiguous.
  auto p = StartWith({WebInstance(), PlainInstance("web", "2222")});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance-delete", "web", "-f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("FAILED\nVS name 'web' is ambiguous", 0), 0u) << r.err;
  // "nobody" matches neither a name nor a CRN.
  r = p->Run({"instance-delete", "nobody", "-f"});
  EXPECT_EQ(r.err.rfind("FAILED\nThere is no VS instance with the provided identifier: nobody", 0),
            0u)
      << r.err;
  // A second positional argument is a usage error, checked before any deletion.
  r = p->Run({"instance-delete", "web", "extra"});
  EXPECT_EQ(r.err.rfind("FAILED\nIncorrect Usage of command: instance-delete -> Cause: "
                        "Unsupported ",
                        0),
            0u)
      << r.err;
  // None of the three failing runs may have sent a deletion.
  EXPECT_TRUE(Deletions(*p).empty());
}

}  // namespace instance_delete_test
}  // namespace krest::e2e
