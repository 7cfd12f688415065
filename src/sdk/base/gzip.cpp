/*
 * Decompresses a gzip stream with zlib in chunks of buf's size, appending each chunk's output
 * until inflate reports end of stream or input runs out.
 */
#include "sdk/base/gzip.h"

#include <zlib.h>

namespace sdk {

Result<std::string> Gunzip(std::string_view compressed) {
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Error("gzip: cannot initialise");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    // All input used without reaching the stream end means the data is truncated.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return Error("gzip: invalid or truncated data");
  return out;
}

}  // namespace sdk
