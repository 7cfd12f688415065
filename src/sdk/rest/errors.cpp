#include "sdk/rest/errors.h"

#include <algorithm>

#include "sdk/base/format.h"
#include "sdk/trace/sanitize.h"

namespace sdk::rest {

namespace {

// A server's line breaks would start lines of their own in a message, where
// they could pass for the plugin's (a fake "OK"); each becomes one space.
std::string FoldLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// `whole_size` is the length of the text as received. Folding at most halves
// a text, so twice the limit folds to at least all that is shown.
std::string Cut(std::string_view shown, std::size_t whole_size) {
  if (whole_size <= kMaxBodyInMessage) return FoldLineBreaks(shown);
  std::string text = FoldLineBreaks(shown.substr(0, 2 * kMaxBodyInMessage));
  std::size_t cut = std::min(text.size(), kMaxBodyInMessage);
  // Never in the middle of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return Sprintf("%s... [cut: %v bytes in all]", text, whole_size);
}

}  // namespace

std::string CutForMessage(std::string_view text) { return Cut(text, text.size()); }

std::string BodyForMessage(std::string_view body) {
  // Only a bounded prefix is sanitised; a secret that straddles its end is
  // hidden to the end of it, and the part shown is shorter still.
  constexpr std::size_t kSanitisedPrefix = kMaxBodyInMessage + (std::size_t{64} << 10);
  return Cut(sdk::trace::Sanitize(body.substr(0, kSanitisedPrefix)), body.size());
}

Error ErrorResponse(int status_code, std::string message) {
  std::string text = Sprintf("Error response from server. Status code: %v; message: %v",
                             status_code, BodyForMessage(message));
  return Error(std::move(text), kErrorResponse, status_code).WithDetail(std::move(message));
}

bool IsErrorResponse(const Error& error) { return error.Is(kErrorResponse); }

Error ErrEmptyResponseBody() { return Error("empty response body", kEmptyResponseBody); }

Error ErrUnsupportedScheme(const std::string& scheme) {
  return Error("Unsupported scheme: " + scheme, kUnsupportedScheme);
}

}  // namespace sdk::rest
