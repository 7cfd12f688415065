// `krest instance-update` against the platform emulator: the PATCH bodies
// byte for byte (the random number apart, which is checked for its range and
// for the increase of a repeated request), the warning and question, and
// every answer of the resource controller.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace instance_update_test {

// Printed before the question whenever -f is not given. The tests compare stdout exactly, so any
// change to the command's text must be made here too.
const std::string kWarning =
    "\n This will wipe all the data from your virtual server's boot disk and replace it with a new "
    "image. Make sure that you have moved all required data to the /data/ disk. The Ubuntu "
    "virtual server SSH server is configured to read the authorized keys for the root user from "
    "the /data/.ssh/authorized_keys file after the update. Verify that this file contains a valid "
    "configuration so that you don't lose access to your instance.\n";
const std::string kQuestion = "\n Are you sure you want to update the service instance? [y/N]> ";
// Faults injected for the web instance match on this path, so only its PATCH requests get the
// injected answers.
const std::string kWebPath = "/v2/resource_instances/" + kWebId;
// Expected head when no -i is given: empty name, no imageTag and no registrationDefinition,
// environment null. Like every head, it ends at the comma before "number".
const std::string kNoImage = R"({"name":"","parameters":{"isCLIRequest":true,"environment":null,)";

// Expected stdout of an accepted update. For example, Accepted("web", kWebCrn) gives the OK line,
// the name and CRN in the accepted line, and the CRN again in the status hint.
std::string Accepted(const std::string& name, const std::string& crn) {
  return "OK\nUpdate request for service instance '" + name + " (" + crn +
         ")' was accepted.\n To check the update status run: \n arvctl krest instance " + crn +
         "\n";
}

// Keeps every recorded service request that is not a GET, in recorded order, so [0] is the first
// request that changes something.
std::vector<emulator::RecordedRequest> Patches(const Platform& p) {
  std::vector<emulator::RecordedRequest> out;
  for (auto& r : p.ServiceRequests()) {
    if (r.method != "GET") out.push_back(r);
  }
  return out;
}

// A body split at its "number": the text before it and the number. The
// number is the last member, so the body must end right after it.
struct Numbered {
  std::string head;
  int number = -1;
};

// Finds the last "number": key and requires the body to end in "}}". The digits are the text
// between the key and those two braces. For example, ...,"number":42}} gives the head up to the
// key and the number 42. A missing key, a wrong ending, or empty or non-digit text returns {"",
// -1}. The -1 then fails the range checks in OnlyPatchHead.
Numbered SplitNumber(const std::string& body) {
  const std::string key = R"("number":)";
  const std::size_t at = body.rfind(key);
  // The size check comes first, so that substr(body.size() - 2) always has a valid start.
  if (at == std::string::npos || body.size() < 2 || body.substr(body.size() - 2) != "}}") return {};
  // The length is what lies between the key's end and the closing "}}".
  const std::string digits = body.substr(at + key.size(), body.size() - 2 - at - key.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  return {body.substr(0, at), std::stoi(digits)};
}

// The single PATCH sent: its body up to "number", with the number in range.
std::string OnlyPatchHead(const Platform& p) {
  auto sent = Patches(p);
  EXPECT_EQ(sent.size(), 1u);
  // Returns "" on a wrong count instead of reading sent[0], so the caller's comparison fails
  // rather than indexing past the end.
  if (sent.size() != 1) return "";
  EXPECT_EQ(sent[0].method, "PATCH");
  Numbered n = SplitNumber(sent[0].body);
  EXPECT_GE(n.number, 0) << sent[0].body;
  EXPECT_LE(n.number, 99) << sent[0].body;
  return n.head;
}

// Written in binary mode so that bytes such as \r\n reach the command exactly as given. Returns
// the full path for use in --rd-path.
std::string WriteFile(const Platform& p, const std::string& name, const std::string& content) {
  const std::string path = p.dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The definition file has CRLF line ends and surrounding newlines. The expected body shows it
// trimmed, with \r\n turned into \n. B is given twice, and the last value "2 " wins with its
// trailing space. -e and --environment fill the same map, and A comes before B in the body though
// it was given after it.
TEST(InstanceUpdateCommand, NewImageWithDefinitionFileAndEnvironment) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  const std::string rd =
      WriteFile(*p, "rd.asc",
                "\n-----BEGIN PGP MESSAGE-----\r\n\r\nhQIMA+x/y=\r\n-----END PGP MESSAGE-----\n");
  RunResult r = p->Run({"instance-update", "vault", "-f", "-i", "v2", "--rd-path", rd, "-e",
                        "B=x=y", "--environment", "A=1", "-e", "B=2 "});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Accepted("vault", kVaultCrn));
  EXPECT_EQ(OnlyPatchHead(*p),
            R"({"name":"","parameters":{"imageTag":"v2","registrationDefinition":)"
            R"("-----BEGIN PGP MESSAGE-----\n\nhQIMA+x/y=\n-----END PGP MESSAGE-----",)"
            R"("isCLIRequest":true,"environment":{"A":"1","B":"2 "},)");
  // The PATCH carries the same token as the first service request of the run and is sent as JSON.
  EXPECT_EQ(Patches(*p)[0].path, "/v2/resource_instances/" + kVaultId);
  EXPECT_EQ(HeaderOf(Patches(*p)[0], "Authorization"),
            HeaderOf(p->ServiceRequests().at(0), "Authorization"));
  EXPECT_EQ(HeaderOf(Patches(*p)[0], "Content-Type"), "application/json");
}

// Each case starts a fresh platform, so Patches holds only that case's requests. SCOPED_TRACE
// names the failing arguments.
TEST(InstanceUpdateCommand, BodyRules) {
  struct Case {
    std::vector<std::string> options;
    std::string head;
  };
  const std::vector<Case> cases = {
      // Without -i neither the definition nor the settings are sent.
      {{"--rd", "ZGVm", "-e", "A=1"}, kNoImage},
      {{}, kNoImage},
      // The direct value wins over a path that names no file.
      {{"--rd", "ZGVm", "--rd-path", "/nonexistent/rd", "-i", "v3"},
       R"({"name":"","parameters":{"imageTag":"v3","registrationDefinition":"ZGVm",)"
       R"("isCLIRequest":true,"environment":null,)"},
      {{"-i", "v3", "-e", "A=1"},
       R"({"name":"","parameters":{"imageTag":"v3","isCLIRequest":true,"environment":{"A":"1"},)"},
      // An escaped quote keeps the text one JSON string.
      {{"-i", "v3", "--rd", R"(a\"b)"},
       R"({"name":"","parameters":{"imageTag":"v3","registrationDefinition":"a\"b",)"
       R"("isCLIRequest":true,"environment":null,)"},
  };
  for (const Case& c : cases) {
    auto p = StartWithInstances({WebInstance()});
    ASSERT_TRUE(p);
    std::vector<std::string> args = {"instance-update", "web", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = p->Run(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Accepted("web", kWebCrn));
    EXPECT_EQ(OnlyPatchHead(*p), c.head);
  }
}

// The emulator stores the number it received as last_update_number, so the sent value must match
// it. The instance's image then starts with the requested tag.
TEST(InstanceUpdateCommand, NumberIsRecordedByTheController) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance-update", kWebCrn, "-f", "-i", "v2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const int sent = SplitNumber(Patches(*p).at(0).body).number;
  const nlohmann::json state = p->emu().State();
  EXPECT_EQ(state["instances"][0]["last_update_number"], sent);
  EXPECT_EQ(state["instances"][0]["details"]["image"].get<std::string>().substr(0, 2), "v2");
}

TEST(InstanceUpdateCommand, ConfirmedByStandardInput) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // A capital Y on standard input confirms. The expected stdout shows the answer line between the
  // question and the accepted message.
  RunResult r = p->Run({"instance-update", "web", "-i", "v2"}, "Y\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kWarning + kQuestion + "Y\n" + Accepted("web", kWebCrn));
  EXPECT_EQ(Patches(*p).size(), 1u);
}

// One platform serves all three answers. "n", "no" and an empty line all cancel with status 0, and
// the final check proves that no PATCH was sent for any of them.
TEST(InstanceUpdateCommand, DeclinedSendsNothing) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // Even a definition path naming no file is not looked at after a no.
  for (const std::string& input : {std::string("n\n"), std::string("\n"), std::string("no\n")}) {
    SCOPED_TRACE(input);
    RunResult r =
        p->Run({"instance-update", "web", "-i", "v2", "--rd-path", "/nonexistent"}, input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kWarning + kQuestion + input + "\n Update cancelled.\nOK\n");
  }
  EXPECT_TRUE(Patches(*p).empty());
}

// Empty standard input ends the prompt with a failure and status 1, not with a silent no.
TEST(InstanceUpdateCommand, EndOfInputIsNoYes) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance-update", "web", "-i", "v2"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kWarning + kQuestion + "\n");
  EXPECT_EQ(r.err,
            "FAILED\nUpdate of service instance failed with: Could not read from input: EOF\n\n\n");
  EXPECT_TRUE(Patches(*p).empty());
}

// Without an instance argument and with two instances, a numbered menu lists them in fixture
// order. "2" picks vault, and only after the choice come the warning and the question.
TEST(InstanceUpdateCommand, SelectionComesBeforeTheWarning) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance-update", "-i", "v2"}, "2\nyes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "\nSelect a virtual server:\n1. web - " + kWebCrn + "\n2. vault - " + kVaultCrn +
                       "\nEnter a number> 2\n" + kWarning + kQuestion + "yes\n" +
                       Accepted("vault", kVaultCrn));
  ASSERT_EQ(Patches(*p).size(), 1u);
  EXPECT_EQ(Patches(*p)[0].path, "/v2/resource_instances/" + kVaultId);
}

TEST(InstanceUpdateCommand, FirstAnswer200IsRepeatedWithTheNextNumber) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The first answer names the instance differently: the message takes the
  // name from it and the CRN from the second answer.
  p->emu().InjectFault({"PATCH", kWebPath, 200,
                        R"({"name":"web-old","crn":"crn:v1:old:::::::x::"})", "application/json", 0,
                        false, 1});
  // ARVCTL_TRACE makes the command write its trace to stderr, which the loop below checks.
  RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2", "-e", "A=1"}, "", false,
                       {{"ARVCTL_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Accepted("web-old", kWebCrn));
  auto sent = Patches(*p);
  ASSERT_EQ(sent.size(), 2u);
  // Both bodies must agree up to "number", and the repeat carries the first number plus one. A
  // first number of 99 therefore gives 100 in the repeat.
  Numbered first = SplitNumber(sent[0].body), second = SplitNumber(sent[1].body);
  EXPECT_EQ(
      first.head,
      R"({"name":"","parameters":{"imageTag":"v2","isCLIRequest":true,"environment":{"A":"1"},)");
  EXPECT_EQ(second.head, first.head);
  EXPECT_GE(first.number, 0);
  EXPECT_LE(first.number, 99);
  EXPECT_EQ(second.number, first.number + 1);
  EXPECT_EQ(sent[1].path, kWebPath);

  // Each trace line must appear after the previous match, so the order is checked while other
  // lines may come in between. The handleUserInputs line embeds the first number. res_crtl_url is
  // logged first with the emulator's base URL and then as the bare path.
  const std::string rc = p->emu().base_url();
  std::size_t at = 0;
  for (const std::string& line : std::vector<std::string>{
           ">> UpdateInstance: [instance-update web -f -i v2 -e A=1]\n",
           "Cmd: instance-update\n",
           "CRN: web\n",
           "RegistrationDefinition: \n",
           "RegistrationDefinitionPath: \n",
           "ImageTag: v2\n",
           "Environment: [A=1]\n",
           "ForceFlag: true\n",
           ">> handleUserInputs: {instance-update web   v2 [A=1] true}\n",
           "<< handleUserInputs: {params: { v2  true map[A:1] " + std::to_string(first.number) +
               "}, err: <nil>}\n",
           "UpdateInstance: res_crtl_url=" + rc + "/v2/resource_instances\n",
           "UpdateInstance: res_crtl_url=/v2/resource_instances\n",
           "<< UpdateInstance\n",
       }) {
    const std::size_t found = r.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n"
                                        << r.err;
    at = found + line.size();
  }
}

// Injected answers are consumed in request order. The final check, one PATCH per answer, proves
// the command stops right after the answer that fails. A first 200 leads to a repeat; a second
// 200, a 201 or a 409 then fails. A 204, a 201, a 500 or a bodiless 200 as the first answer fails
// with no repeat.
TEST(InstanceUpdateCommand, FailingAnswers) {
  auto once = [](int status, const std::string& body) {
    return emulator::Fault{"PATCH", kWebPath, status, body, "application/json", 0, false, 1};
  };
  const emulator::Fault ok200 = once(200, R"({"name":"web","crn":")" + kWebCrn + R"("})");
  struct Case {
    std::string what;
    std::vector<emulator::Fault> answers;  // in the order of the requests
    std::string err;
  };
  const std::vector<Case> cases = {
      {"200 twice",
       {ok200, ok200},
       "FAILED\nUpdate of service instance could not be executed. Try with other parmeters. "
       "\n\n\n"},
      {"204 first",
       {once(204, "")},
       "FAILED\nUpdate of service instance failed with HTTP response: 204 \n\n\n"},
      {"201 first",
       {once(201, R"({"name":"web"})")},
       "FAILED\nUpdate of service instance failed with HTTP response: 201 \n\n\n"},
      {"500 first",
       {once(500, "broken")},
       "FAILED\nUpdate of service instance failed with: Error response from server. Status code: "
       "500; message: broken\n\n\n"},
      {"200 without a body",
       {once(200, "")},
       "FAILED\nUpdate of service instance failed with: empty response body\n\n\n"},
      {"200 then 201",
       {ok200, once(201, "{}")},
       "FAILED\nUpdate of service instance failed with HTTP response: 201 \n\n\n"},
      {"200 then 409",
       {ok200, once(409, R"({"message":"busy"})")},
       "FAILED\nUpdate of service instance failed with: Error response from server. Status code: "
       "409; message: {\"message\":\"busy\"}\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = StartWithInstances({WebInstance()});
    ASSERT_TRUE(p);
    for (const auto& f : c.answers) p->emu().InjectFault(f);
    RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Patches(*p).size(), c.answers.size());
  }
}

TEST(InstanceUpdateCommand, TwoAnswers200FromTheController) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // Here the controller itself answers 200 twice, without injected faults. Only the start of the
  // message is checked, and the repeat's number must still be one higher.
  p->emu().SetUpdateAnswers200(2);
  RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("FAILED\nUpdate of service instance could not be executed.", 0), 0u);
  auto sent = Patches(*p);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(SplitNumber(sent[1].body).number, SplitNumber(sent[0].body).number + 1);
}

TEST(InstanceUpdateCommand, NoAnswer) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The connection is dropped for the web PATCH. Only the message prefix is checked, since the
  // rest comes from the transport.
  emulator::Fault dropped{"PATCH", kWebPath};
  dropped.drop_connection = true;
  p->emu().InjectFault(dropped);
  RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("FAILED\nUpdate of service instance failed with: ", 0), 0u) << r.err;
}

// One platform serves every case, and the final check proves that no case sent a PATCH. A raw
// quote, a \q escape and a raw tab make the definition invalid JSON text, while the escaped quote
// in BodyRules is accepted. -e needs a "=", and "A-B" is refused as a name.
TEST(InstanceUpdateCommand, InputFailuresSendNothing) {
  struct Case {
    std::vector<std::string> options;
    std::string err_prefix;
  };
  const std::string invalid_definition =
      "FAILED\nUpdate of service instance failed with: the registration definition is not valid "
      "JSON (error at byte ";
  const std::vector<Case> cases = {
      {{"-i", "v2", "--rd", R"(a"b)"}, invalid_definition},
      {{"-i", "v2", "--rd", R"(a\qb)"}, invalid_definition},
      {{"-i", "v2", "--rd", "a\tb"}, invalid_definition},
      // Read whether or not an image tag is given.
      {{"--rd-path", "/nonexistent/rd"}, "FAILED\nFile does not exist: /nonexistent/rd \n"},
      {{"-i", "v2", "-e", "A"}, "FAILED\nInvalid environment configuration provided: [A] \n"},
      {{"-i", "v2", "-e", "A-B=1"}, "FAILED\nAn environment variable name must be valid ASCII"},
  };
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"instance-update", "web", "-f"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = p->Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
  }
  EXPECT_TRUE(Patches(*p).empty());
}

TEST(InstanceUpdateCommand, LookupAndUsageFailures) {
  // Two instances are both named web, so the name alone cannot choose one. The extra positional
  // argument and --image without a value fail as usage errors.
  auto p = StartWithInstances({WebInstance(), PlainInstance("web", "2222")});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2"});
  EXPECT_EQ(r.err.rfind("FAILED\nVS name 'web' is ambiguous", 0), 0u) << r.err;
  r = p->Run({"instance-update", "web", "extra"});
  EXPECT_EQ(r.err.rfind("FAILED\nIncorrect Usage of command: instance-update -> Cause: "
                        "Unsupported ",
                        0),
            0u)
      << r.err;
  r = p->Run({"instance-update", "web", "--image"});
  EXPECT_EQ(r.err.rfind("FAILED\nIncorrect Usage of command: instance-update -> Cause: ", 0), 0u)
      << r.err;
  EXPECT_TRUE(Patches(*p).empty());
}

TEST(InstanceUpdateCommand, AcceptedInColour) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // The colours are ANSI codes: OK in bold green, name and bracketed CRN in bold cyan, and the
  // whole status command in bold yellow.
  RunResult r = p->Run({"instance-update", "web", "-f", "-i", "v2"}, "", /*colors=*/true);
  EXPECT_EQ(r.err, "");
  const std::string crn = "\x1b[36;1m" + kWebCrn + "\x1b[0m";
  EXPECT_EQ(r.out,
            "\x1b[32;1mOK\x1b[0m\nUpdate request for service instance '\x1b[36;1mweb\x1b[0m (" +
                crn +
                ")' was accepted.\n To check the update status run: \n \x1b[33;1marvctl "
                "krest instance " +
                kWebCrn + "\x1b[0m\n");
}

}  // namespace instance_update_test
}  // namespace krest::e2e
