#pragma once

// The framework's error value: a message text. Operations that can fail
// return a Status, which is empty on success.

#include <optional>
#include <string>
#include <utility>

namespace ov::config {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

using Status = std::optional<Error>;

inline Status fail(std::string message) { return Error(std::move(message)); }

// Writes message and a line feed to standard error and ends the process
// with status 2. Used for mistakes in the program's own option
// declarations, which no user input can cause.
[[noreturn]] void fatalError(const std::string& message);

}  // namespace ov::config
