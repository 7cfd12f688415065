// Errors of the REST client. They are sdk::Error values told apart by kind:
// callers that must tell a service's refusal from a transport failure test
// IsErrorResponse and read the status from code() and the body from detail().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace sdk::rest {

inline constexpr const char* kErrorResponse = "ErrorResponse";
inline constexpr const char* kEmptyResponseBody = "EmptyResponseBody";
inline constexpr const char* kTransportError = "TransportError";
inline constexpr const char* kUnsupportedScheme = "UnsupportedScheme";

// Text from a server as it may appear in a message: each line break ("\n" or
// "\r\n") becomes one space, so that it cannot start a line of its own; when longer than
// kMaxBodyInMessage bytes, cut there (at a character boundary) and followed
// by "... [cut: N bytes in all]" with the whole length.
inline constexpr std::size_t kMaxBodyInMessage = 1024;
std::string CutForMessage(std::string_view text);
// A server's body for a message: sanitised, then cut as above.
std::string BodyForMessage(std::string_view body);

// "Error response from server. Status code: <status>; message: <body>", the
// body as BodyForMessage gives it, since the message reaches the trace and the terminal;
// code() is the status and detail() the whole body as received.
Error ErrorResponse(int status_code, std::string message);
bool IsErrorResponse(const Error& error);

// "empty response body": a success whose body should have been decoded was empty.
Error ErrEmptyResponseBody();

// "Unsupported scheme: <scheme>": a request that may go over https only was
// refused before anything was sent.
Error ErrUnsupportedScheme(const std::string& scheme);

}  // namespace sdk::rest
