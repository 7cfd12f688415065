/*
 * Copies a response body into the holder's string, or writes and flushes it to its stream and
 * checks the stream afterwards.
 */
#include "sdk/rest/holder.h"

namespace sdk::rest {

Status StreamHolder::Decode(std::string_view body) {
  if (text_) {
    text_->append(body);
    return Ok();
  }
  out_->write(body.data(), static_cast<std::streamsize>(body.size()));
  out_->flush();
  if (!*out_) return Error("write response body: stream write failed", "WriteError");
  return Ok();
}

}  // namespace sdk::rest
