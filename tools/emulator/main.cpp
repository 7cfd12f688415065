// platform-emulator: runs the emulated platform services until SIGINT or
// SIGTERM. Once it listens it prints one line holding 127.0.0.1:PORT.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/emulator/emulator.h"

namespace {

// Printed to stdout by --help or -h, after which main exits with 0 before starting anything.
constexpr char kUsage[] =
    "Usage: platform-emulator [options]\n"
    "\n"
    "Serves the platform services of the krest plugin over HTTPS on 127.0.0.1:\n"
    "identity tokens, resource controller, global catalog, tagging, the service\n"
    "backend's dashboard and a registry's trust and token services.\n"
    "\n"
    "Options:\n"
    "  --port N          listen on port N; 0 (the default) picks a free port\n"
    "  --ca-out FILE     write the emulator's CA certificate (PEM) to FILE; point\n"
    "                    SSL_CERT_FILE at it to trust the emulator\n"
    "  --fixture FILE    seed the state from the JSON fixture FILE instead of the\n"
    "                    built-in default fixture\n"
    "  --latency MS      delay every answer by MS milliseconds\n"
    "  --page-size N     instances per page of the instance listing (default 100)\n"
    "  --host-config-out FILE\n"
    "                    write a host CLI configuration (config.json) that logs in\n"
    "                    to this emulator: its identity endpoint, a valid refresh\n"
    "                    token and the fixture's account\n"
    "  --fault JSON      inject a fault, repeatable; JSON members: method,\n"
    "                    path_prefix, status, body, content_type, delay_ms,\n"
    "                    drop_connection, times\n"
    "  --help            show this help\n"
    "\n"
    "Control routes (no token needed): GET/DELETE /_emulator/journal,\n"
    "GET/POST/DELETE /_emulator/faults, GET /_emulator/connections,\n"
    "GET /_emulator/state, GET /_emulator/tokens,\n"
    "POST /_emulator/update-answers-200 {\"count\": N}.\n";

// Reads the whole file in binary mode; false only when it can't be opened, so an empty file
// returns true with an empty string, which main rejects separately.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Accepts base-10 values from 0 to 1000000000 that use the whole text: "12x" stops at 2 of 3
// characters and fails, while an empty or non-numeric text makes stol throw, which is caught and
// turned into false.
bool ParseInt(const std::string& text, int& out) {
  try {
    std::size_t used = 0;
    long v = std::stol(text, &used, 10);
    if (used != text.size() || v < 0 || v > 1000000000) return false;
    out = static_cast<int>(v);
    return true;
  } catch (...) {
    return false;
  }
}

// A host configuration as the host CLI writes it after a login against the
// emulator; members the plugin does not read keep their empty values.
bool WriteHostConfig(const emulator::Emulator& emu, const std::string& path) {
  using Json = nlohmann::ordered_json;
  // The state snapshot supplies the account and resource groups, so the written configuration
  // matches the fixture the emulator is serving.
  nlohmann::json state = emu.State();
  const nlohmann::json& account = state["account"];
  // Starts out as an empty group; the loop overwrites it for each group flagged default, so with
  // several default groups the last one wins and with none the empty fields stay.
  Json group = {{"GUID", ""}, {"Name", ""}, {"State", ""}, {"Default", false}, {"QuotaID", ""}};
  for (const auto& g : state["resource_groups"]) {
    if (g.value("default", false)) {
      group = {{"GUID", g.value("id", "")},
               {"Name", g.value("name", "")},
               {"State", "ACTIVE"},
               {"Default", true},
               {"QuotaID", ""}};
    }
  }
  std::time_t now = std::time(nullptr);
  char login_at[32];
  // The login time is written in UTC, with a trailing Z, from the current clock.
  std::strftime(login_at, sizeof login_at, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  // IAMEndpoint is the emulator's own base URL and the tokens are ones the emulator currently
  // accepts, so a host CLI using this file refreshes against the emulator.
  Json config = {{"APIEndpoint", "https://cloud.arvenna.example"},
                 {"ConsoleEndpoint", ""},
                 {"CloudType", "public"},
                 {"CloudName", "arvenna"},
                 {"Region", ""},
                 {"RegionID", ""},
                 {"IAMEndpoint", emu.base_url()},
                 {"IAMToken", "Bearer " + emu.access_token()},
                 {"IAMRefreshToken", emu.refresh_token()},
                 {"Account",
                  {{"GUID", account.value("guid", "")},
                   {"Name", account.value("name", "")},
                   {"Owner", account.value("owner", "")}}},
                 {"ResourceGroup", group},
                 {"LoginAt", login_at},
                 {"CFEETargeted", false},
                 {"CFEEEnvID", ""},
                 {"PluginRepos", nullptr},
                 {"SSLDisabled", false},
                 {"Locale", "en_US"},
                 {"Trace", ""},
                 {"ColorEnabled", ""},
                 {"HTTPTimeout", 0},
                 {"CLIInfoEndpoint", ""},
                 {"CheckCLIVersionDisabled", false},
                 {"UsageStatsDisabled", false},
                 {"SDKVersion", "0.4.0"},
                 {"UpdateCheckInterval", 0},
                 {"UpdateRetryCheckInterval", 0},
                 {"UpdateNotificationInterval", 0}};
  // The file holds a refresh token: readable by its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // An open failure returns false, which main reports as "cannot write FILE".
  if (fd < 0) return false;
  std::string text = config.dump(2) + "\n";
  // A short write counts as failure; the text is sent with a single write call.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close is evaluated first, so the descriptor is closed even when the write failed.
  return ::close(fd) == 0 && ok;
}

// Every usage or startup error ends the process with exit status 2 and one line on stderr.
int Fail(const std::string& message) {
  std::cerr << "platform-emulator: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  emulator::Options options;
  std::string ca_out;
  std::string host_config_out;
  std::vector<emulator::Fault> faults;
  // Options are parsed in order; repeating one overwrites its earlier value, except --fault, whose
  // values accumulate.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_inline = false;
    // Splits at the first '=' only for arguments starting with "--", so "--port=8080" gives
    // "--port" and "8080", while a fault JSON after the first '=' keeps any further '=' it
    // contains.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline = true;
    }
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    bool takes_value = arg == "--port" || arg == "--ca-out" || arg == "--fixture" ||
                       arg == "--latency" || arg == "--page-size" || arg == "--fault" ||
                       arg == "--host-config-out";
    // Anything that isn't --help and takes no value, including stray positional words, is rejected
    // with the argument as it was typed.
    if (!takes_value) return Fail("unknown option " + args[i] + " (see --help)");
    if (!has_inline) {
      // Without an inline value the next argument is taken as the value whatever it looks like,
      // even if it starts with "--".
      if (i + 1 >= args.size()) return Fail(arg + " needs a value");
      value = args[++i];
    }
    if (arg == "--port") {
      // ParseInt already rules out negatives, so this adds the upper bound of the port range.
      if (!ParseInt(value, options.port) || options.port > 65535)
        return Fail("--port needs a number from 0 to 65535");
    } else if (arg == "--ca-out") {
      ca_out = value;
    } else if (arg == "--host-config-out") {
      host_config_out = value;
    } else if (arg == "--fixture") {
      if (!ReadFile(value, options.fixture_json)) return Fail("cannot read fixture " + value);
      // An empty fixture_json means "use the default fixture", so an empty file has to be refused
      // here or it would silently switch fixtures.
      if (options.fixture_json.empty()) return Fail("fixture " + value + " is empty");
    } else if (arg == "--latency") {
      if (!ParseInt(value, options.latency_ms)) return Fail("--latency needs a number");
    } else if (arg == "--page-size") {
      // ParseInt allows 0, which this check turns away.
      if (!ParseInt(value, options.page_size) || options.page_size == 0)
        return Fail("--page-size needs a positive number");
    } else if (arg == "--fault") {
      // Faults are only parsed here; they are injected after the emulator has started.
      auto fault = emulator::ParseFault(value);
      if (!fault.ok()) return Fail(fault.error().message());
      faults.push_back(fault.value());
    }
  }

  // Blocked before any thread starts, so every thread inherits the mask and
  // the signals reach sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Ignoring SIGPIPE makes a write to a connection the client already closed fail with an error
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  auto started = emulator::Emulator::Start(options);
  if (!started.ok()) return Fail(started.error().message());
  std::unique_ptr<emulator::Emulator>& emu = started.value();
  if (!ca_out.empty()) {
    // The CA file and host configuration are written before the listening line is printed, so a
    // script waiting for that line can rely on both files being in place.
    if (auto err = emu->WriteCa(ca_out)) return Fail(err->message());
  }
  if (!host_config_out.empty() && !WriteHostConfig(*emu, host_config_out))
    return Fail("cannot write " + host_config_out);
  // Faults are injected in command-line order.
  for (emulator::Fault& f : faults) emu->InjectFault(f);

  // std::endl flushes, so a parent process reading stdout through a pipe sees the line straight
  // away.
  std::cout << "platform-emulator listening on " << emu->base_url() << std::endl;

  int sig = 0;
  // Blocks until SIGINT or SIGTERM arrives; both are blocked above, so they are delivered here
  // instead of terminating the process.
  sigwait(&stop_signals, &sig);
  // Destroying the emulator stops its server before main returns with 0.
  emu.reset();
  return 0;
}
