// Checks every message catalog against English: a catalog that drifts (lost or
// extra identifiers, renamed placeholders, changed line breaks) would show
// English texts, "<no value>" or broken layout only in that language, where
// nobody looks during development.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The one plugin message that other languages leave to the English fallback.
constexpr const char* kEnglishOnlyId = "mandatoryBYOIParamMissing";

fs::path SourceDir() {
  if (const char* dir = std::getenv("KREST_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  // Started by hand rather than by ctest: the repository root is four levels up.
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes one code point at `pos`; returns its length in bytes, or 0 when the
// bytes there are not well-formed UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(const std::string& s, size_t pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // Sequence length, payload bits of the lead byte and smallest code point for that length.
  struct Form {
    unsigned char mask, pattern, payload;
    size_t len;
    char32_t min;
  };
  static constexpr Form kForms[] = {
      {0xE0, 0xC0, 0x1F, 2, 0x80}, {0xF0, 0xE0, 0x0F, 3, 0x800}, {0xF8, 0xF0, 0x07, 4, 0x10000}};
  for (const Form& form : kForms) {
    if ((lead & form.mask) != form.pattern) continue;
    if (pos + form.len > s.size()) return 0;
    cp = lead & form.payload;
    for (size_t i = 1; i < form.len; ++i) {
      if ((byte(pos + i) & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    const bool valid = cp >= form.min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    return valid ? form.len : 0;
  }
  return 0;
}

std::optional<size_t> FirstInvalidUtf8(const std::string& s) {
  for (size_t pos = 0; pos < s.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(s, pos, cp);
    if (len == 0) return pos;
    pos += len;
  }
  return std::nullopt;
}

// Unicode white space: a translator may pad with a no-break or ideographic space
// where English has none, which shifts the layout just like an ASCII space.
bool IsWhiteSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string LeadingWhiteSpace(const std::string& s) {
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(s, pos, cp);
    if (len == 0 || !IsWhiteSpace(cp)) break;
    pos += len;
  }
  return s.substr(0, pos);
}

std::string TrailingWhiteSpace(const std::string& s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    if (DecodeUtf8(s, start, cp) != end - start || !IsWhiteSpace(cp)) break;
    end = start;
  }
  return s.substr(end);
}

// Every "{{...}}" as written, so a renamed, re-spaced or unterminated
// placeholder counts as a different one.
std::set<std::string> Placeholders(const std::string& text) {
  std::set<std::string> out;
  for (size_t pos = text.find("{{"); pos != std::string::npos; pos = text.find("{{", pos)) {
    const size_t end = text.find("}}", pos + 2);
    if (end == std::string::npos) {
      out.insert(text.substr(pos));
      break;
    }
    out.insert(text.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  return out;
}

std::string Visible(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string Join(const std::set<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? ", " : "") + item;
  return out + "]";
}

// Collects problems as "<file>: <identifier>: <what>" lines.
class Problems {
 public:
  explicit Problems(std::string file) : file_(std::move(file)) {}
  void Add(const std::string& id, const std::string& what) {
    list_.push_back(file_ + ": " + Visible(id) + ": " + what);
  }
  void AddFile(const std::string& what) { list_.push_back(file_ + ": " + what); }
  std::vector<std::string> Take() { return std::move(list_); }

 private:
  std::string file_;
  std::vector<std::string> list_;
};

// Parses text as UTF-8 JSON and records the top-level object's keys in file
// order, duplicates included (the parsed object keeps only one of them).
std::optional<ordered_json> Parse(const std::string& text, Problems& problems,
                                  std::vector<std::string>* top_keys) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
    problems.AddFile("starts with a byte order mark");
    return std::nullopt;
  }
  if (const auto bad = FirstInvalidUtf8(text)) {
    problems.AddFile("not valid UTF-8 at byte " + std::to_string(*bad));
    return std::nullopt;
  }
  const ordered_json::parser_callback_t record_keys =
      [top_keys](int depth, ordered_json::parse_event_t event, ordered_json& parsed) {
        if (top_keys != nullptr && depth == 1 && event == ordered_json::parse_event_t::key) {
          top_keys->push_back(parsed.get<std::string>());
        }
        return true;
      };
  try {
    return ordered_json::parse(text, record_keys);
  } catch (const ordered_json::parse_error& e) {
    problems.AddFile(std::string("not valid JSON: ") + e.what());
    return std::nullopt;
  }
}

void CompareText(Problems& problems, const std::string& id, const std::string& text,
                 const std::string& english) {
  if (Placeholders(text) != Placeholders(english)) {
    problems.Add(id, "placeholders " + Join(Placeholders(text)) + " differ from English " +
                         Join(Placeholders(english)));
  }
  if (LeadingWhiteSpace(text) != LeadingWhiteSpace(english)) {
    problems.Add(id, "leading white space " + Visible(LeadingWhiteSpace(text)) +
                         " differs from English " + Visible(LeadingWhiteSpace(english)));
  }
  if (TrailingWhiteSpace(text) != TrailingWhiteSpace(english)) {
    problems.Add(id, "trailing white space " + Visible(TrailingWhiteSpace(text)) +
                         " differs from English " + Visible(TrailingWhiteSpace(english)));
  }
}

// Checks that `ids` holds each of `expected` exactly once and in the same order.
void CompareIds(Problems& problems, const std::vector<std::string>& ids,
                const std::vector<std::string>& expected) {
  const std::set<std::string> wanted(expected.begin(), expected.end());
  std::set<std::string> seen;
  std::vector<std::string> common;
  for (const auto& id : ids) {
    if (!seen.insert(id).second) {
      problems.Add(id, "appears more than once");
    } else if (wanted.count(id) == 0) {
      problems.Add(id, id == kEnglishOnlyId ? "belongs to the English catalog only"
                                            : "is not in the English catalog");
    } else {
      common.push_back(id);
    }
  }
  std::vector<std::string> expected_present;
  for (const auto& id : expected) {
    if (seen.count(id) == 0) {
      problems.Add(id, "missing (the English catalog has it)");
    } else {
      expected_present.push_back(id);
    }
  }
  for (size_t i = 0; i < common.size(); ++i) {
    if (common[i] != expected_present[i]) {
      problems.Add(common[i],
                   "out of order: English has " + Visible(expected_present[i]) + " in this place");
      break;  // one misplaced entry shifts all after it
    }
  }
}

struct PluginEnglish {
  ordered_json texts;
  std::vector<std::string> ids;
};

std::vector<std::string> CheckPluginCatalog(const std::string& file, const std::string& text,
                                            const PluginEnglish& english, bool is_english) {
  Problems problems(file);
  std::vector<std::string> ids;
  const auto doc = Parse(text, problems, &ids);
  if (!doc) return problems.Take();
  if (!doc->is_object()) {
    problems.AddFile("not a JSON object");
    return problems.Take();
  }
  std::vector<std::string> expected;
  for (const auto& id : english.ids) {
    if (is_english || id != kEnglishOnlyId) expected.push_back(id);
  }
  CompareIds(problems, ids, expected);
  for (const auto& [id, value] : doc->items()) {
    if (!value.is_string()) {
      problems.Add(id, "value is not a JSON string");
    } else if (english.texts.contains(id) && english.texts.at(id).is_string()) {
      CompareText(problems, id, value.get<std::string>(), english.texts.at(id).get<std::string>());
    }
  }
  return problems.Take();
}

std::vector<std::string> CheckHostCatalog(const std::string& file, const std::string& text,
                                          const std::vector<std::string>& english_ids,
                                          bool is_english) {
  Problems problems(file);
  const auto doc = Parse(text, problems, nullptr);
  if (!doc) return problems.Take();
  if (!doc->is_array()) {
    problems.AddFile("not a JSON array");
    return problems.Take();
  }
  std::vector<std::string> ids;
  for (size_t i = 0; i < doc->size(); ++i) {
    const auto& entry = (*doc)[i];
    const std::string where = "entry " + std::to_string(i + 1);
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("id") ||
        !entry.contains("translation")) {
      problems.AddFile(where + ": must be an object with exactly \"id\" and \"translation\"");
      continue;
    }
    if (!entry["id"].is_string() || !entry["translation"].is_string()) {
      problems.AddFile(where + ": \"id\" and \"translation\" must be JSON strings");
      continue;
    }
    const auto id = entry["id"].get<std::string>();
    const auto translation = entry["translation"].get<std::string>();
    ids.push_back(id);
    CompareText(problems, id, translation, id);
    if (is_english && translation != id) problems.Add(id, "English translation differs from id");
  }
  CompareIds(problems, ids, english_ids);
  return problems.Take();
}

const fs::path kPluginDir = "src/plugin/i18n/resources";
const fs::path kHostDir = "src/sdk/i18n/resources";

PluginEnglish LoadPluginEnglish() {
  PluginEnglish english;
  const auto text = ReadFile(SourceDir() / kPluginDir / "en-US.json");
  if (!text) return english;
  Problems ignored("en-US.json");
  if (auto doc = Parse(*text, ignored, &english.ids)) english.texts = std::move(*doc);
  return english;
}

std::vector<std::string> LoadHostEnglishIds() {
  std::vector<std::string> ids;
  const auto text = ReadFile(SourceDir() / kHostDir / "en_US.all.json");
  if (!text) return ids;
  Problems ignored("en_US.all.json");
  const auto doc = Parse(*text, ignored, nullptr);
  if (!doc || !doc->is_array()) return ids;
  for (const auto& entry : *doc) {
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string()) {
      ids.push_back(entry["id"].get<std::string>());
    }
  }
  return ids;
}

const PluginEnglish& PluginReference() {
  static const PluginEnglish english = LoadPluginEnglish();
  return english;
}

const std::vector<std::string>& HostReference() {
  static const std::vector<std::string> ids = LoadHostEnglishIds();
  return ids;
}

// The English catalogs are the reference for all others, so pin their size.
TEST(EnglishCatalogs, HoldTheFullReferenceSets) {
  const auto& plugin = PluginReference();
  EXPECT_EQ(plugin.ids.size(), 197u) << "en-US.json: unreadable, or not 197 members";
  EXPECT_TRUE(plugin.texts.contains(kEnglishOnlyId));
  EXPECT_EQ(HostReference().size(), 20u) << "en_US.all.json: unreadable, or not 20 entries";
}

struct CatalogFile {
  std::string name;  // file name in its resource folder
  bool host;         // host-integration library catalog
};

void PrintTo(const CatalogFile& file, std::ostream* os) { *os << file.name; }

class CatalogFiles : public testing::TestWithParam<CatalogFile> {};

TEST_P(CatalogFiles, MatchEnglish) {
  const auto& [name, host] = GetParam();
  const fs::path path = SourceDir() / (host ? kHostDir : kPluginDir) / name;
  const auto text = ReadFile(path);
  ASSERT_TRUE(text.has_value()) << "cannot read " << path;
  const bool is_english = name == "en-US.json" || name == "en_US.all.json";
  const auto problems = host ? CheckHostCatalog(name, *text, HostReference(), is_english)
                             : CheckPluginCatalog(name, *text, PluginReference(), is_english);
  for (const auto& problem : problems) ADD_FAILURE() << problem;
}

std::vector<CatalogFile> AllCatalogs() {
  std::vector<CatalogFile> files;
  for (const char* locale : {"en-US", "de-DE", "es-ES", "fr-FR", "it-IT", "ja-JP", "ko-KR", "pt-BR",
                             "zh-Hans", "zh-Hant"}) {
    files.push_back({std::string(locale) + ".json", false});
  }
  for (const char* locale : {"en_US", "de_DE", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR",
                             "zh_Hans", "zh_Hant"}) {
    files.push_back({std::string(locale) + ".all.json", true});
  }
  return files;
}

INSTANTIATE_TEST_SUITE_P(All, CatalogFiles, testing::ValuesIn(AllCatalogs()),
                         [](const testing::TestParamInfo<CatalogFile>& info) {
                           std::string name = info.param.host ? "host_" : "plugin_";
                           for (char c : info.param.name.substr(0, info.param.name.find('.'))) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// The checker itself: each broken catalog must be reported, naming the file and
// the identifier at fault.
struct BrokenCatalog {
  const char* what;
  std::string text;
  std::string id;  // identifier the report must name; empty for file-level faults
  std::string needle;
};

TEST(CatalogCheck, ReportsEachKindOfPluginCatalogFault) {
  PluginEnglish english;
  english.texts = ordered_json::parse(
      R"({"_S": "Section", "a": "Got {{.p1}} \n", "mandatoryBYOIParamMissing": "m",
          "b": "\n\t B {{.name}} {{.crn}}"})");
  english.ids = {"_S", "a", "mandatoryBYOIParamMissing", "b"};
  const std::string good = R"({"_S": "Abschnitt", "a": "Erhalten {{.p1}} \n",
                                "b": "\n\t Bx {{.crn}} {{.name}}"})";
  EXPECT_TRUE(CheckPluginCatalog("xx-XX.json", good, english, false).empty());

  const std::vector<BrokenCatalog> cases = {
      {"invalid UTF-8", "{\"_S\": \"\xC3\x28\", \"a\": \"Got {{.p1}} \\n\"}", "", "UTF-8"},
      {"overlong UTF-8", "{\"_S\": \"\xC0\xAF\"}", "", "UTF-8"},
      {"UTF-8 surrogate", "{\"_S\": \"\xED\xA0\x80\"}", "", "UTF-8"},
      {"truncated UTF-8", "{\"_S\": \"\xE3\x80", "", "UTF-8"},
      {"byte order mark", "\xEF\xBB\xBF" + good, "", "byte order mark"},
      {"not JSON", R"({"_S": "Abschnitt",})", "", "not valid JSON"},
      {"not an object", R"(["_S", "a", "b"])", "", "not a JSON object"},
      {"value not a string", R"({"_S": 1, "a": "x {{.p1}} \n", "b": "\n\t {{.name}}{{.crn}}"})",
       "_S", "not a JSON string"},
      {"missing identifier", R"({"_S": "S", "a": "x {{.p1}} \n"})", "b", "missing"},
      {"extra identifier",
       R"({"_S": "S", "a": "x {{.p1}} \n", "c": "c", "b": "\n\t {{.name}}{{.crn}}"})", "c",
       "not in the English catalog"},
      {"English-only identifier",
       R"({"_S": "S", "a": "x {{.p1}} \n", "mandatoryBYOIParamMissing": "m",
           "b": "\n\t {{.name}}{{.crn}}"})",
       "mandatoryBYOIParamMissing", "English catalog only"},
      {"order", R"({"_S": "S", "b": "\n\t {{.name}}{{.crn}}", "a": "x {{.p1}} \n"})", "b",
       "out of order"},
      {"duplicate identifier",
       R"({"_S": "S", "a": "x {{.p1}} \n", "a": "y {{.p1}} \n", "b": "\n\t {{.name}}{{.crn}}"})",
       "a", "more than once"},
      {"placeholder renamed", R"({"_S": "S", "a": "x {{.P1}} \n", "b": "\n\t {{.name}}{{.crn}}"})",
       "a", "placeholders"},
      {"placeholder dropped", R"({"_S": "S", "a": "x {{.p1}} \n", "b": "\n\t {{.name}}"})", "b",
       "placeholders"},
      {"placeholder re-spaced",
       R"({"_S": "S", "a": "x {{ .p1 }} \n", "b": "\n\t {{.name}}{{.crn}}"})", "a", "placeholders"},
      {"placeholder unterminated",
       R"({"_S": "S", "a": "x {{.p1} \n", "b": "\n\t {{.name}}{{.crn}}"})", "a", "placeholders"},
      {"trailing space lost", R"({"_S": "S", "a": "x {{.p1}}\n", "b": "\n\t {{.name}}{{.crn}}"})",
       "a", "trailing white space"},
      {"trailing break lost", R"({"_S": "S", "a": "x {{.p1}} ", "b": "\n\t {{.name}}{{.crn}}"})",
       "a", "trailing white space"},
      {"leading space lost", R"({"_S": "S", "a": "x {{.p1}} \n", "b": "\n\t{{.name}}{{.crn}}"})",
       "b", "leading white space"},
      {"leading no-break space added",
       "{\"_S\": \"\xC2\xA0S\", \"a\": \"x {{.p1}} \\n\", \"b\": \"\\n\\t {{.name}}{{.crn}}\"}",
       "_S", "leading white space"},
      {"trailing ideographic space added",
       "{\"_S\": \"S\", \"a\": \"x {{.p1}} \\n\", \"b\": \"\\n\\t {{.name}}{{.crn}}\xE3\x80\x80\"}",
       "b", "trailing white space"},
  };
  for (const auto& c : cases) {
    const auto problems = CheckPluginCatalog("xx-XX.json", c.text, english, false);
    bool reported = false;
    for (const auto& p : problems) {
      reported = reported || (p.rfind("xx-XX.json: ", 0) == 0 &&
                              (c.id.empty() || p.find(Visible(c.id) + ": ") != std::string::npos) &&
                              p.find(c.needle) != std::string::npos);
    }
    EXPECT_TRUE(reported) << c.what << ": got " << testing::PrintToString(problems);
  }
}

TEST(CatalogCheck, ReportsEachKindOfHostCatalogFault) {
  const std::vector<std::string> english = {"\nEnter a number", "Count {{.Count}}.", "Error: "};
  const std::string good = R"([{"id": "\nEnter a number", "translation": "\nZahl eingeben"},
                              {"id": "Count {{.Count}}.", "translation": "Anzahl {{.Count}}."},
                              {"id": "Error: ", "translation": "Fehler: "}])";
  EXPECT_TRUE(CheckHostCatalog("xx_XX.all.json", good, english, false).empty());

  const std::vector<BrokenCatalog> cases = {
      {"not an array", R"({"id": "OK", "translation": "OK"})", "", "not a JSON array"},
      {"extra member",
       R"([{"id": "\nEnter a number", "translation": "\nZ", "note": "x"},
           {"id": "Count {{.Count}}.", "translation": "{{.Count}}"},
           {"id": "Error: ", "translation": "F: "}])",
       "", "exactly"},
      {"id changed",
       R"([{"id": "\nEnter number", "translation": "\nZ"},
           {"id": "Count {{.Count}}.", "translation": "{{.Count}}"},
           {"id": "Error: ", "translation": "F: "}])",
       "\nEnter a number", "missing"},
      {"order",
       R"([{"id": "Count {{.Count}}.", "translation": "{{.Count}}"},
           {"id": "\nEnter a number", "translation": "\nZ"},
           {"id": "Error: ", "translation": "F: "}])",
       "Count {{.Count}}.", "out of order"},
      {"placeholder dropped",
       R"([{"id": "\nEnter a number", "translation": "\nZ"},
           {"id": "Count {{.Count}}.", "translation": "Anzahl."},
           {"id": "Error: ", "translation": "F: "}])",
       "Count {{.Count}}.", "placeholders"},
      {"trailing space lost",
       R"([{"id": "\nEnter a number", "translation": "\nZ"},
           {"id": "Count {{.Count}}.", "translation": "{{.Count}}"},
           {"id": "Error: ", "translation": "F:"}])",
       "Error: ", "trailing white space"},
      {"leading break lost",
       R"([{"id": "\nEnter a number", "translation": "Z"},
           {"id": "Count {{.Count}}.", "translation": "{{.Count}}"},
           {"id": "Error: ", "translation": "F: "}])",
       "\nEnter a number", "leading white space"},
  };
  for (const auto& c : cases) {
    const auto problems = CheckHostCatalog("xx_XX.all.json", c.text, english, false);
    bool reported = false;
    for (const auto& p : problems) {
      reported = reported || (p.rfind("xx_XX.all.json: ", 0) == 0 &&
                              (c.id.empty() || p.find(Visible(c.id) + ": ") != std::string::npos) &&
                              p.find(c.needle) != std::string::npos);
    }
    EXPECT_TRUE(reported) << c.what << ": got " << testing::PrintToString(problems);
  }
}

}  // namespace
