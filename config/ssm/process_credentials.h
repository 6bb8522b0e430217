#pragma once

// credential_process: a helper program named in a profile prints the
// credentials as JSON on its standard output.

#include <string>
#include <string_view>
#include <vector>

#include "config/ssm/credentials.h"

namespace ov::config::ssm {

// Splits a command line into words as a POSIX shell does, but without any
// expansion (no variables, globs, redirections or comments): blanks separate
// words; single quotes keep everything literally; inside double quotes a
// backslash escapes only '"' and '\'; outside quotes it escapes any
// character. Fails on an unclosed quote, a trailing backslash or an empty
// line.
bool SplitCommandLine(std::string_view line, std::vector<std::string>& words, std::string& err);

struct ProcessRun {
  int ExitStatus = -1;  // -1 when killed by a signal
  int Signal = 0;
  std::string Stdout;
  std::string Stderr;  // at most the first MaxStderr bytes
};

struct ProcessLimits {
  long TimeoutMs = 60000;
  std::size_t MaxStdout = 64 * 1024;
  std::size_t MaxStderr = 4 * 1024;
};

// Runs argv[0] (looked up in PATH) with the other words as its arguments,
// directly, with no shell. Its standard input is /dev/null; standard output
// and standard error are collected. The program is killed when it runs past
// the time limit or writes more than MaxStdout bytes; both are failures.
bool RunProcess(const std::vector<std::string>& argv, const ProcessLimits& limits, ProcessRun& run,
                std::string& err);

// Reads the JSON answer: {"Version": 1, "AccessKeyId", "SecretAccessKey",
// optional "SessionToken" and "Expiration" (ISO 8601)}.
bool ParseProcessCredentials(std::string_view json, Credentials& out, std::string& err);

}  // namespace ov::config::ssm
