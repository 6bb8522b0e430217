#pragma once

#include <cstddef>
#include <string_view>

namespace ov::tool {

enum class WriteStatus {
  Ok,
  PeerGone,  // the reader went away (EPIPE)
  Failed,    // any other write error
};

// Writes all bytes to fd, retrying after interruptions and partial writes and
// waiting for a non-blocking descriptor to accept more.
WriteStatus writeAll(int fd, std::string_view bytes);

enum class ReadStatus { Data, End, Failed };

// Reads up to size bytes, retrying after interruptions. On Data, got holds
// the number of bytes read (> 0); on Failed, err holds the errno value.
ReadStatus readSome(int fd, char* buffer, size_t size, size_t& got, int& err);

}  // namespace ov::tool
