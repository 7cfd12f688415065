// Work that must be finished once begun, even when this process is killed:
// saving what a remote service has already acted on, for instance. On POSIX
// systems it runs in a child process in a session of its own, so that a kill
// of this process or of its process group, or an interrupt from the terminal,
// leaves the child to finish alone. The child inherits everything this
// process holds (open files and locks too) and hands its result back through
// a pipe; this process waits for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace sdk::platform {

// Runs `work` to its end and returns what it returned. `work` must not write
// to the terminal or rely on changes to this process's memory: on POSIX
// systems they happen in the child and are lost with it. Where no child can
// be started, `work` runs here.
Result<std::string> RunDetached(const std::function<Result<std::string>()>& work);

// The wire form of what work hands back: length-prefixed fields, and errors
// with every field kept.
void AppendField(std::string& out, std::string_view field);
// Takes the next field off `in`; false when `in` is cut short.
bool TakeField(std::string_view& in, std::string_view& field);
std::string EncodeError(const Error& error);
Error DecodeError(std::string_view data);

}  // namespace sdk::platform
