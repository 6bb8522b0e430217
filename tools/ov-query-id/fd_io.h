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
// waiting for a non-blocking descriptor to accept more. On Failed, err (when
// given) holds the errno value.
WriteStatus writeAll(int fd, std::string_view bytes, int* err = nullptr);

// Puts a descriptor that cannot be used on each of 0, 1 and 2 that is closed
// at start: /dev/null opened the wrong way round, so reads and writes fail
// with EBADF just as on a closed descriptor, while no file, socket or pipe
// opened later can take the number and receive the output by mistake.
void occupyClosedStandardFds();

enum class ReadStatus { Data, End, Failed };

// Reads up to size bytes, retrying after interruptions. On Data, got holds
// the number of bytes read (> 0); on Failed, err holds the errno value.
ReadStatus readSome(int fd, char* buffer, size_t size, size_t& got, int& err);

}  // namespace ov::tool
