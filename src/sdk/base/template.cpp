/*
 * Copies the text up to each "{{", trims the action inside the braces, and appends the named
 * value's default textual form or "<no value>". It stops at the first malformed action with a
 * TemplateError; no pipelines, nesting or escapes are understood.
 */
#include "sdk/base/template.h"

namespace sdk {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> RenderTemplate(std::string_view text, const TemplateData& data) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, open - pos));
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return Error("template: unclosed action", "TemplateError");
    std::string_view action = Trim(text.substr(open + 2, close - open - 2));
    // The action must be a dot followed by at least one name character, so "{{ . }}" trims to "."
    // and is refused, as is "{{name}}".
    if (action.size() < 2 || action[0] != '.')
      return Error("template: unsupported action \"" + std::string(action) + "\"", "TemplateError");
    std::string_view name = action.substr(1);
    for (char c : name)
      if (!IsNameChar(c))
        return Error("template: bad field name \"" + std::string(name) + "\"", "TemplateError");
    // Example: "Hi {{ .user }}!" with user="ann" renders "Hi ann!", and without user it renders
    // "Hi <no value>!".
    auto it = data.find(std::string(name));
    if (it == data.end() || it->second.is_nil()) {
      out += "<no value>";
    } else {
      out += it->second.ToString();
    }
    pos = close + 2;
  }
}

}  // namespace sdk
