/*
 * Collects the file, JSON, message-catalog and child-process helpers that the run-path suites
 * share. Source-tree paths come from $KREST_SOURCE_DIR and tool paths from $KREST_BIN_DIR, each
 * with a relative fallback. The configuration helpers work on files under the platform's temporary
 * directory. The catalog readers parse their file once and return lambdas that share the parsed
 * data.
 */
#include "tests/e2e/support/run_path_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace krest::e2e {

namespace {

// An empty variable counts as unset, so KREST_SOURCE_DIR="" still falls back to ".".
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string SourceDir() { return EnvOr("KREST_SOURCE_DIR", "."); }
std::string ToolBinDir() { return EnvOr("KREST_BIN_DIR", "build/bin"); }

// Runs `program` with exactly `env`; standard input empty, standard output
// collected through a file in `scratch`, standard error dropped.
std::string RunForOutput(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& scratch) {
  const std::string out_path = scratch + "/stand-in.out";
  // argv and envp point into these string buffers, so the vectors must outlive posix_spawn; both
  // lists end with the null pointer that exec needs.
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts with empty input, output going to a truncated file in scratch, and errors
  // discarded.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn gives the same empty text as a failing run.
  if (rc != 0) return "";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The file is read and removed before the status is checked, so nothing is left in scratch; a
  // non-zero exit or death by signal gives empty text.
  std::string out = ReadText(out_path);
  ::unlink(out_path.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

}  // namespace

// A missing file reads as empty text, which ParseOrdered then turns into a discarded value.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteText(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

int FileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // The setuid, setgid and sticky bits are kept along with the permission bits; a file created
  // 0600 gives 0600 (384).
  return static_cast<int>(st.st_mode & 07777);
}

OrderedJson ParseOrdered(const std::string& text) {
  // With exceptions off, bad or empty text gives a discarded value rather than a throw.
  return OrderedJson::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::string CompactJson(const OrderedJson& value) {
  std::string out;
  for (char c : value.dump()) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string HostConfigPath(const Platform& platform) {
  return platform.dir() + "/arvctl/config.json";
}

std::string PluginConfigPath(const Platform& platform) {
  return platform.dir() + "/arvctl/plugins/krest/config.json";
}

OrderedJson ReadHostConfig(const Platform& platform) {
  return ParseOrdered(ReadText(HostConfigPath(platform)));
}

void WriteHostConfig(const Platform& platform, const OrderedJson& config) {
  WriteText(HostConfigPath(platform), config.dump(2));
}

void EditHostConfig(const Platform& platform, const std::function<void(OrderedJson&)>& change) {
  OrderedJson config = ReadHostConfig(platform);
  change(config);
  WriteHostConfig(platform, config);
}

TextOf PluginCatalog(const std::string& name) {
  // Held through a shared pointer so that every copy of the returned function reads the same
  // parsed catalog.
  auto catalog = std::make_shared<OrderedJson>(
      ParseOrdered(ReadText(SourceDir() + "/src/plugin/i18n/resources/" + name + ".json")));
  return [catalog, name](const std::string& id) {
    auto it = catalog->find(id);
    // A missing or non-string entry yields a marker such as "<x missing in de-DE>", so an
    // expectation built from it fails instead of matching empty text.
    return it != catalog->end() && it->is_string() ? it->get<std::string>()
                                                   : "<" + id + " missing in " + name + ">";
  };
}

TextOf HostCatalog(const std::string& name) {
  auto entries = std::make_shared<std::map<std::string, std::string>>();
  OrderedJson list =
      ParseOrdered(ReadText(SourceDir() + "/src/sdk/i18n/resources/" + name + ".all.json"));
  // The file is an array of id/translation objects; entries without a string id are skipped, and a
  // later duplicate id overwrites an earlier one.
  if (list.is_array()) {
    for (const auto& entry : list) {
      if (entry.is_object() && entry.value("id", OrderedJson()).is_string())
        (*entries)[entry["id"].get<std::string>()] = entry.value("translation", "");
    }
  }
  return [entries, name](const std::string& id) {
    auto it = entries->find(id);
    return it != entries->end() ? it->second : "<" + id + " missing in " + name + ">";
  };
}

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string placeholder = "{{." + name + "}}";
    // The next search starts past the inserted value, so a value that contains its own placeholder
    // is not expanded again; Fill("{{.n}}-{{.n}}", {{"n", "x"}}) gives "x-x".
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

std::string MetadataGoldenPath(const std::string& catalog) {
  return SourceDir() + "/tests/e2e/golden/metadata/" + catalog + ".json";
}

OrderedJson ExpectedMetadata(const std::string& catalog) {
  return ParseOrdered(ReadText(MetadataGoldenPath(catalog)));
}

std::string StandInHelp(const Platform& platform, const std::string& command) {
  const char* path = std::getenv("PATH");
  // These are the only variables the child sees: the tool directory is searched first,
  // configuration and home sit in the platform's directory, colours are off, and the language and
  // time zone are fixed.
  std::map<std::string, std::string> env = {
      {"PATH", ToolBinDir() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
      {"HOME", platform.dir() + "/home"},
      {"ARVCTL_CONFIG_HOME", platform.dir() + "/arvctl"},
      {"ARVCTL_COLOR", "false"},
      {"LANG", "C.UTF-8"},
      {"TZ", "UTC"}};
  return RunForOutput(ToolBinDir() + "/arvctl", {"krest", "help", command}, env, platform.dir());
}

std::string FailedBlock(const std::string& failed, const std::string& message) {
  // FailedBlock("FAILED", "boom") gives "FAILED\nboom\n\n".
  return failed + "\n" + message + "\n\n";
}

}  // namespace krest::e2e
