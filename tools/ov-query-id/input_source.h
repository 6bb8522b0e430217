#pragma once

#include <span>
#include <string>
#include <vector>

namespace ov::tool {

// One source of records: standard input or a file named on the command
// line. Its name starts the error lines about its records ("<stdin>" or the
// file name as given); the record loop counts records per source.
class InputSource {
 public:
  // Standard input, read from fd and never closed here.
  static InputSource standardInput(int fd);
  // A file by path; "-" stands for standard input (stdinFd).
  static InputSource named(const std::string& path, int stdinFd);

  InputSource(InputSource&& other) noexcept;
  InputSource& operator=(InputSource&&) = delete;
  ~InputSource();

  const std::string& name() const { return name_; }

  // The descriptor to read from, opening the file on the first call;
  // -1 with err set to the errno value when it cannot be opened.
  int open(int& err);

  // Closes a file opened by open; standard input stays open.
  void close();

 private:
  InputSource(std::string name, std::string path, int fd);

  std::string name_;
  std::string path_;  // empty for standard input
  int fd_;
  bool owned_ = false;
};

// The sources of one run: the files in order, or standard input alone when
// there are none.
std::vector<InputSource> inputSources(std::span<const std::string> files, int stdinFd);

}  // namespace ov::tool
