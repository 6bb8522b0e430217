/*
 * Gets credentials by running a helper program and reading the JSON it prints. The path is one
 * way: the profile's command line is split into words without a shell, RunProcess starts the
 * program and collects its output under size and time limits, and the output is parsed into
 * credentials. The steps share no state beyond their arguments. Each reports failure as a text
 * fragment in `err`, to which CredentialsFromProcess adds where the command came from.
 */
#include "config/ssm/process_credentials.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "config/ssm/credential_chain.h"
#include "config/ssm/text_util.h"

extern char** environ;

namespace ov::config::ssm {

namespace {

using Clock = std::chrono::steady_clock;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Owns one descriptor. Copying is deleted because two owners would close the same number twice,
// and by then it could belong to another file.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct SpawnActions {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  SpawnActions() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
};

// Zero means the time is up. Fractions are cut off, so 0.4 ms left also counts as zero. A negative
// result would make poll wait without end, so there is none.
long msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<long>(left);
}

void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Splits with shell-like quoting but expands nothing, so `$HOME` stays as written. Quoted and
// plain pieces that touch form one word: `a"b c"'d'` gives `ab cd`, and `""` gives an empty word.
// On failure `words` may hold the words read so far.
bool SplitCommandLine(std::string_view line, std::vector<std::string>& words, std::string& err) {
  words.clear();
  std::string word;
  bool in_word = false;  // a word has started (quotes can make an empty one)
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'') {
      const auto close = line.find('\'', i + 1);
      if (close == std::string_view::npos) {
        err = "unclosed single quote";
        return false;
      }
      word.append(line.substr(i + 1, close - i - 1));
      in_word = true;
      i = close;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (;; ++j) {
        if (j >= line.size()) {
          err = "unclosed double quote";
          return false;
        }
        if (line[j] == '"') break;
        // Inside double quotes a backslash escapes just a quote or another backslash; before other
        // characters it is kept, so `"a\n"` stays a, backslash, n.
        if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) {
          ++j;
        }
        word.push_back(line[j]);
      }
      in_word = true;
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= line.size()) {
        err = "backslash at the end of the line";
        return false;
      }
      word.push_back(line[++i]);
      in_word = true;
    } else if (isBlank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) {
    err = "empty command";
    return false;
  }
  return true;
}

// Returns true once the program has ended and its status is known, whatever that status is; false
// means that it could not be started or watched, or broke a limit.
bool RunProcess(const std::vector<std::string>& argv, const ProcessLimits& limits, ProcessRun& run,
                std::string& err) {
  run = ProcessRun{};
  if (argv.empty() || argv[0].empty()) {
    err = "empty command";
    return false;
  }
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    err = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    err = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  SpawnActions sa;
  posix_spawn_file_actions_addopen(&sa.fa, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but a dup2 copy is not: the program keeps 1 and 2, and the
  // original descriptors close when it starts.
  posix_spawn_file_actions_adddup2(&sa.fa, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&sa.fa, err_w.get(), 2);
  // The helper starts with default signal handling and nothing blocked,
  // whatever this process has set up.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH and returns the error number itself, hence
  // strerror(rc) and not errno.
  const int rc = ::posix_spawnp(&pid, args[0], &sa.fa, &sa.attr, args.data(), environ);
  if (rc != 0) {
    err = std::string("cannot run it: ") + std::strerror(rc);
    return false;
  }
  // With a write end still open here, the reads below would never see end of file, even after the
  // program exits.
  out_w.reset();
  err_w.reset();

  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.TimeoutMs);
  bool out_open = true, err_open = true;
  char buf[4096];
  while (out_open || err_open) {
    // poll ignores an entry with a negative descriptor, so a stream that has ended drops out while
    // the other goes on.
    pollfd fds[2] = {{out_open ? out_r.get() : -1, POLLIN, 0},
                     {err_open ? err_r.get() : -1, POLLIN, 0}};
    const long left = msLeft(deadline);
    if (left == 0) {
      killAndReap(pid);
      err = "did not finish within " + std::to_string(limits.TimeoutMs) + " ms";
      return false;
    }
    const int n = ::poll(fds, 2, static_cast<int>(std::min(left, 1000L)));
    if (n < 0 && errno != EINTR) {
      killAndReap(pid);
      err = std::string("cannot wait for its output: ") + std::strerror(errno);
      return false;
    }
    // n is 0 after a quiet wait and -1 after an interrupted one; both go back to the deadline
    // check.
    for (int k = 0; k < 2 && n > 0; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // Zero is end of file; a read error is treated alike and ends the stream.
      if (got <= 0) {
        (k == 0 ? out_open : err_open) = false;
        continue;
      }
      const std::size_t len = static_cast<std::size_t>(got);
      if (k == 0) {
        // Standard output is refused and not cut, since cut JSON would not parse. Standard error
        // is cut, but still read past its limit, or the program could block on a full pipe.
        if (run.Stdout.size() + len > limits.MaxStdout) {
          killAndReap(pid);
          err = "wrote more than " + std::to_string(limits.MaxStdout) + " bytes";
          return false;
        }
        run.Stdout.append(buf, len);
      } else if (run.Stderr.size() < limits.MaxStderr) {
        run.Stderr.append(buf, std::min(len, limits.MaxStderr - run.Stderr.size()));
      }
    }
  }
  // Both pipes are closed; the program may still be running.
  int status = 0;
  // Asks with WNOHANG and sleeps 5 ms in between, because a blocking wait would ignore the
  // deadline.
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      err = std::string("cannot wait for it: ") + std::strerror(errno);
      return false;
    }
    if (msLeft(deadline) == 0) {
      killAndReap(pid);
      err = "did not finish within " + std::to_string(limits.TimeoutMs) + " ms";
      return false;
    }
    ::usleep(5000);
  }
  if (WIFEXITED(status)) {
    run.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.Signal = WTERMSIG(status);
  }
  return true;
}

bool ParseProcessCredentials(std::string_view json, Credentials& out, std::string& err) {
  // With exceptions turned off, bad input gives a discarded value instead of a throw.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    err = "its output is not a JSON object";
    return false;
  }
  auto version = doc.find("Version");
  // The number has to be an integer: `"1"` and `1.0` are both refused.
  if (version == doc.end() || !version->is_number_integer() || version->get<long long>() != 1) {
    err = "its output has no \"Version\": 1";
    return false;
  }
  // Absent and null both read as empty text, which is accepted for the token and the expiry but
  // caught below for the two keys. `bad` is set and never cleared, so one check after the four
  // reads is enough.
  auto text = [&](const char* name, bool& bad) {
    auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) return std::string();
    if (!it->is_string()) {
      bad = true;
      return std::string();
    }
    return it->get<std::string>();
  };
  bool bad = false;
  Credentials c;
  c.AccessKeyId = text("AccessKeyId", bad);
  c.SecretAccessKey = text("SecretAccessKey", bad);
  c.SessionToken = text("SessionToken", bad);
  const std::string expiration = text("Expiration", bad);
  if (bad) {
    err = "its output has a member that is not a string";
    return false;
  }
  if (c.AccessKeyId.empty() || c.SecretAccessKey.empty()) {
    err = "its output lacks AccessKeyId or SecretAccessKey";
    return false;
  }
  if (!expiration.empty()) {
    std::time_t t = 0;
    if (!ParseIso8601Utc(expiration, t)) {
      err = "its Expiration \"" + ForMessage(expiration, 64) + "\" is not an ISO 8601 UTC time";
      return false;
    }
    c.Expiration = t;
  }
  // `out` is untouched until the checks above have passed.
  out = std::move(c);
  return true;
}

SourceResult CredentialsFromProcess(const ChainContext& ctx, const std::string& command,
                                    const std::string& where, Credentials& out) {
  std::vector<std::string> argv;
  std::string err;
  if (!SplitCommandLine(command, argv, err)) {
    return {SourceResult::Failed, "credential_process of " + where + ": " + err};
  }
  // Only the program is named: its arguments may hold something private.
  const std::string what = "credential_process \"" + ForMessage(argv[0], 256) + "\" of " + where;
  ProcessLimits limits;
  limits.TimeoutMs = ctx.ProcessTimeoutMs;
  ProcessRun run;
  if (!RunProcess(argv, limits, run, err)) return {SourceResult::Failed, what + ": " + err};
  if (run.ExitStatus != 0) {
    std::string m =
        what + (run.Signal != 0 ? " was killed by signal " + std::to_string(run.Signal)
                                : " exited with status " + std::to_string(run.ExitStatus));
    const std::string_view said = Trim(run.Stderr);
    if (!said.empty()) m += ": " + ForMessage(said, 300);
    return {SourceResult::Failed, m};
  }
  if (!ParseProcessCredentials(run.Stdout, out, err)) {
    return {SourceResult::Failed, what + ": " + err};
  }
  out.Source = what;
  return {SourceResult::Found, ""};
}

SourceResult ProcessCredentials(const ChainContext& ctx, Credentials& out) {
  const auto command = ProfileSetting(ctx.Shared, "credential_process");
  // Without the setting this source does not apply and is Skipped; once a command is configured,
  // trouble with it gives Failed.
  if (!command) return {SourceResult::Skipped, ""};
  return CredentialsFromProcess(ctx, *command, "profile " + QuotedProfile(ctx.Shared.Profile), out);
}

}  // namespace ov::config::ssm
