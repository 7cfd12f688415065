/*
 * Checks how ConfigDir picks the configuration directory from environment variables and from which
 * directories exist, and how the file and plugin path helpers and the EnvTable lookups build on
 * that choice. Case strings use "$T", which Expand replaces with the scratch path both in the
 * variables that are set and in the expected result, so expectations can name real directories.
 */
#include "sdk/configuration/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "sdk/configuration/env_table.h"
#include "unit/sdk/configuration/temp_dir.h"

namespace sdk::configuration {
namespace {

using platform::Flavour;
using platform::MapEnvironment;
using testing_support::TempDir;

// Builds an environment from a literal map so a test can state its variables in one expression.
MapEnvironment Vars(std::map<std::string, std::string> vars) {
  return MapEnvironment(std::move(vars));
}

// "$T" in a case stands for the test's scratch directory.
std::string Expand(std::string s, const std::string& tmp) {
  // Each pass searches from the start again after replacing, so every "$T" is replaced; with tmp
  // "/tmp/x", "$T/.arvctl" becomes "/tmp/x/.arvctl".
  for (auto pos = s.find("$T"); pos != std::string::npos; pos = s.find("$T"))
    s.replace(pos, 2, tmp);
  return s;
}

struct DirCase {
  const char* name;
  std::map<std::string, std::string> vars;
  Flavour flavour;
  const char* existing;  // a directory to create first ("" for none)
  // The expected result; the Windows cases contain no "$T", so Expand leaves them as written.
  const char* config_dir;
};

TEST(ConfigDirTest, FollowsTheDirectoryRules) {
  // Taken together the cases fix the order: ARVCTL_CONFIG_HOME is returned unchanged; otherwise a
  // home comes, on POSIX, from ARVCTL_HOME, then ZEPHRA_HOME, then HOME, and on Windows from
  // HOMEDRIVE joined to HOMEPATH, else USERPROFILE, with empty values skipped; inside that home
  // ".arvctl" is chosen when it exists and ".zephra" otherwise.
  const DirCase cases[] = {
      {"config home used as it is",
       {{"ARVCTL_CONFIG_HOME", "$T/cfg"}, {"HOME", "$T"}},
       Flavour::kPosix,
       "",
       "$T/cfg"},
      {"new directory preferred when present",
       {{"ARVCTL_HOME", "$T"}},
       Flavour::kPosix,
       "$T/.arvctl",
       "$T/.arvctl"},
      {"old directory otherwise", {{"ARVCTL_HOME", "$T"}}, Flavour::kPosix, "", "$T/.zephra"},
      {"empty first name falls to the second",
       {{"ARVCTL_HOME", ""}, {"ZEPHRA_HOME", "$T/z"}},
       Flavour::kPosix,
       "",
       "$T/z/.zephra"},
      {"home variable beats HOME",
       {{"ZEPHRA_HOME", "$T/z"}, {"HOME", "$T/h"}},
       Flavour::kPosix,
       "",
       "$T/z/.zephra"},
      {"HOME last", {{"HOME", "$T/h"}}, Flavour::kPosix, "$T/h/.arvctl", "$T/h/.arvctl"},
      {"windows drive and path joined",
       {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\a"}},
       Flavour::kWindows,
       "",
       "C:\\Users\\a\\.zephra"},
      {"windows profile when drive and path unset",
       {{"USERPROFILE", "D:\\Profiles\\b"}},
       Flavour::kWindows,
       "",
       "D:\\Profiles\\b\\.zephra"},
      {"windows config home",
       {{"ARVCTL_CONFIG_HOME", "E:\\cfg"}, {"USERPROFILE", "D:\\p"}},
       Flavour::kWindows,
       "",
       "E:\\cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scratch directory per case, so a directory one case creates cannot change the next
    // case's result.
    TempDir tmp;
    MapEnvironment env;
    for (const auto& [k, v] : c.vars) env.Set(k, Expand(v, tmp.path()));
    // An empty existing string creates nothing, which leaves the ".zephra" fallback in effect.
    if (*c.existing) std::filesystem::create_directories(Expand(c.existing, tmp.path()));
    EXPECT_EQ(ConfigDir(env, c.flavour), Expand(c.config_dir, tmp.path()));
  }
}

TEST(ConfigDirTest, IsWorkedOutAnewOnEachCall) {
  TempDir tmp;
  MapEnvironment env = Vars({{"HOME", tmp.path()}});
  EXPECT_EQ(ConfigDir(env, Flavour::kPosix), tmp / ".zephra");
  // The second call must see the directory created after the first, so the result must not be
  // remembered between calls.
  std::filesystem::create_directories(tmp / ".arvctl");
  EXPECT_EQ(ConfigDir(env, Flavour::kPosix), tmp / ".arvctl");
}

TEST(ConfigPathsTest, FilesSitInTheConfigDirectory) {
  struct Case {
    Flavour flavour;
    const char* dir;
    const char *config, *plugin, *cf_dir, *cf_file;
  };
  const Case cases[] = {
      {Flavour::kPosix, "/c", "/c/config.json", "/c/plugins/krest", "/c/.cf", "/c/.cf/config.json"},
      {Flavour::kWindows, "C:\\c", "C:\\c\\config.json", "C:\\c\\plugins\\krest", "C:\\c\\.cf",
       "C:\\c\\.cf\\config.json"},
  };
  for (const auto& c : cases) {
    MapEnvironment env = Vars({{"ARVCTL_CONFIG_HOME", c.dir}});
    EXPECT_EQ(ConfigFilePath(env, c.flavour), c.config);
    // PluginRepoDir joined to a name with the flavour's separator must equal PluginDir for that
    // name.
    EXPECT_EQ(PluginRepoDir(env, c.flavour) + (c.flavour == Flavour::kPosix ? "/" : "\\") + "krest",
              c.plugin);
    EXPECT_EQ(PluginDir("krest", env, c.flavour), c.plugin);
    EXPECT_EQ(CFConfigDir(env, c.flavour), c.cf_dir);
    EXPECT_EQ(CFConfigFilePath(env, c.flavour), c.cf_file);
  }
}

// EnvTrace reads ARVCTL_TRACE before ZEPHRA_TRACE and treats an empty value as unset; EnvColor
// does not read the trace variables, so it gives "" here.
TEST(EnvTableTest, FirstNonEmptyVariableWins) {
  EXPECT_EQ(EnvTrace.Get(Vars({{"ARVCTL_TRACE", "true"}, {"ZEPHRA_TRACE", "x"}})), "true");
  EXPECT_EQ(EnvTrace.Get(Vars({{"ARVCTL_TRACE", ""}, {"ZEPHRA_TRACE", "x"}})), "x");
  EXPECT_EQ(EnvColor.Get(Vars({{"ARVCTL_TRACE", "true"}})), "");
  EXPECT_EQ(EnvConfigDir.Get(Vars({{"ARVCTL_CONFIG_HOME", "/d"}})), "/d");
}

}  // namespace
}  // namespace sdk::configuration
