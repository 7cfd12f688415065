// A development stand-in for the host CLI: it runs the krest plugin with a
// command line, and prints a command's help from the plugin's metadata. It does
// only what the plugin relies on the host for; it is not the real host CLI.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/platform/env.h"
#include "sdk/platform/process.h"

namespace {

// The only first argument accepted, and also the file name of the plugin looked for beside this
// program.
constexpr const char* kNamespace = "krest";
// When set and not empty, this names the plugin to run instead of the file beside arvctl.
constexpr const char* kPluginEnv = "ARVCTL_KREST_PLUGIN";

void PrintOwnHelp() {
  std::fputs(
      "arvctl - development stand-in for the host CLI (not the real host CLI)\n"
      "\n"
      "USAGE:\n"
      "   arvctl krest COMMAND [ARGUMENTS...]   run a command of the krest plugin\n"
      "   arvctl krest help [COMMAND]           show a command's help from the plugin's metadata\n"
      "\n"
      "The plugin is the executable krest beside this program, or the one named by\n"
      "the environment variable ARVCTL_KREST_PLUGIN.\n",
      stdout);
}

// Returns the environment variable's value first; otherwise "krest" in the directory that
// /proc/self/exe points to. If that link cannot be read, it returns bare "krest", which execv then
// resolves against the working directory.
std::string PluginPath() {
  std::string configured = sdk::platform::ProcessEnv().Get(kPluginEnv);
  if (!configured.empty()) return configured;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return kNamespace;
  return (self.parent_path() / kNamespace).string();
}

// One row of the OPTIONS table: the flag column and its description.
struct FlagHelp {
  std::string left;
  std::string description;
};

// "i, image-tag" with a value becomes "--image-tag, -i value".
std::string FlagColumn(const std::string& name, bool has_value) {
  // Without ", " the whole name is the long name, and no short form is printed.
  std::string short_name, long_name = name;
  if (size_t comma = name.find(", "); comma != std::string::npos) {
    short_name = name.substr(0, comma);
    long_name = name.substr(comma + 2);
  }
  // A one-character name gets one dash and any longer name two, whichever side of the comma it
  // came from.
  auto prefixed = [](const std::string& n) { return (n.size() == 1 ? "-" : "--") + n; };
  std::string column = prefixed(long_name);
  if (!short_name.empty()) column += ", " + prefixed(short_name);
  if (has_value) column += " value";
  return column;
}

// Each line of `text` indented by three blanks; empty lines stay empty.
std::string Indented(const std::string& text) {
  std::string out;
  size_t start = 0;
  // The <= lets an empty text, or a text ending in a line end, reach the break below after its
  // last real line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For example, "a\n\nb" gives "   a\n\n   b\n", while "a\n" gives only "   a\n".
    if (end == text.size() && line.empty()) break;  // no trailing empty line
    out += line.empty() ? "\n" : "   " + line + "\n";
    start = end + 1;
  }
  return out;
}

// The read's status is discarded, so a missing key or a non-text value gives an empty string.
std::string Text(const sdk::json::Json& object, const char* key) {
  std::string out;
  (void)sdk::json::ReadText(object, key, out);
  return out;
}

// Builds the help for one command object from the metadata: NAME, USAGE, and an OPTIONS section
// only when at least one flag is not hidden.
std::string CommandHelp(const sdk::json::Json& command) {
  std::string out = "NAME:\n   " + Text(command, "Name") + " - " + Text(command, "Description") +
                    "\n\nUSAGE:\n" + Indented(Text(command, "Usage"));
  std::vector<FlagHelp> flags;
  // When Flags is missing or not an array, the OPTIONS section is left out.
  if (command.contains("Flags") && command["Flags"].is_array()) {
    for (const auto& flag : command["Flags"]) {
      bool has_value = false, hidden = false;
      (void)sdk::json::ReadBool(flag, "HasValue", has_value);
      (void)sdk::json::ReadBool(flag, "Hidden", hidden);
      if (!hidden)
        flags.push_back({FlagColumn(Text(flag, "Name"), has_value), Text(flag, "Description")});
    }
  }
  if (!flags.empty()) {
    size_t width = 0;
    // Each description starts two blanks after the widest flag column; for example, columns of 10
    // and 14 characters are padded with 6 and 2 blanks.
    for (const auto& f : flags) width = std::max(width, f.left.size());
    out += "\nOPTIONS:\n";
    for (const auto& f : flags)
      out += "   " + f.left + std::string(width - f.left.size() + 2, ' ') + f.description + "\n";
  }
  return out;
}

// The description comes from the first Namespaces entry, or is empty when there is none; every
// command is then listed with its name padded to a shared column.
std::string NamespaceHelp(const sdk::json::Json& metadata) {
  std::string description;
  if (metadata.contains("Namespaces") && metadata["Namespaces"].is_array() &&
      !metadata["Namespaces"].empty())
    description = Text(metadata["Namespaces"][0], "Description");
  std::string out = std::string("NAME:\n   ") + kNamespace + " - " + description +
                    "\n\nUSAGE:\n   arvctl krest COMMAND [ARGUMENTS...]\n\nCOMMANDS:\n";
  size_t width = 0;
  // Help has already checked that Commands is an array before calling this.
  for (const auto& c : metadata["Commands"]) width = std::max(width, Text(c, "Name").size());
  for (const auto& c : metadata["Commands"]) {
    std::string name = Text(c, "Name");
    out += "   " + name + std::string(width - name.size() + 2, ' ') + Text(c, "Description") + "\n";
  }
  return out;
}

int Help(const std::string& plugin, const std::vector<std::string>& topic) {
  // Help text comes from the plugin itself: it runs the plugin with the single argument
  // SendMetadata and parses its standard output as JSON.
  auto run = sdk::platform::RunProcess(plugin, {"SendMetadata"});
  if (!run.ok()) {
    std::fprintf(stderr, "arvctl: cannot run the krest plugin: %s\n",
                 run.error().message().c_str());
    return 1;
  }
  // A nonzero exit counts as failure even if the plugin printed something.
  if (run->exit_status != 0) {
    std::fprintf(stderr, "arvctl: the krest plugin ended with exit status %d\n", run->exit_status);
    return 1;
  }
  auto metadata = sdk::json::Parse(run->out);
  if (!metadata.ok() || !metadata->is_object() || !metadata->contains("Commands") ||
      !(*metadata)["Commands"].is_array()) {
    std::fputs("arvctl: the krest plugin sent no usable metadata\n", stderr);
    return 1;
  }
  if (topic.empty()) {
    std::fputs(NamespaceHelp(*metadata).c_str(), stdout);
    return 0;
  }
  // Picks the first command whose Name equals the first help word exactly; any later words are
  // ignored.
  for (const auto& command : (*metadata)["Commands"]) {
    if (Text(command, "Name") == topic[0]) {
      std::fputs(CommandHelp(command).c_str(), stdout);
      return 0;
    }
  }
  std::fprintf(stderr, "arvctl: '%s' is not a krest command. See 'arvctl krest help'.\n",
               topic[0].c_str());
  return 1;
}

// Replaces this process with the plugin, passing the plugin path as argv[0] and the rest of the
// command line unchanged; a successful execv never returns.
int RunPlugin(const std::string& plugin, const std::vector<std::string>& args) {
  std::vector<std::string> store = {plugin};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // store is not resized after this, so the pointers into its strings stay valid until execv.
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Output still buffered in this process would be lost when execv replaces its image.
  std::fflush(stdout);
  ::execv(plugin.c_str(), argv.data());
  std::fprintf(stderr, "arvctl: cannot run the krest plugin %s: %s\n", plugin.c_str(),
               std::strerror(errno));
  // Reached only when execv fails; 127 is the status shells use for a command that could not be
  // run.
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // "help" on its own shows arvctl's help, while "krest help" is answered from the plugin's
  // metadata below.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOwnHelp();
    return 0;
  }
  if (args[0] != kNamespace) {
    std::fprintf(stderr, "arvctl: '%s' is not available in this stand-in; only 'krest' is.\n",
                 args[0].c_str());
    return 1;
  }
  std::string plugin = PluginPath();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // "arvctl krest" with nothing after it shows the namespace help.
  if (rest.empty()) return Help(plugin, {});
  if (rest[0] == "help")
    return Help(plugin, std::vector<std::string>(rest.begin() + 1, rest.end()));
  return RunPlugin(plugin, rest);
}
