// SPDX-License-Identifier: GPL-3.0-or-later

#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Starts one child and relays signals and its end to the caller. SpawnChild undoes the parent's
// signal blocking for the child, while WaitForSignal takes the blocked signals from the pending
// set one at a time. SIGCHLD is in the same set, so the child's end cuts a wait short and
// ReapChild can then collect the status without blocking. BlockHandledSignals has to run before
// the other steps, because a signal that is not blocked takes its default action instead of
// staying pending.
extern char** environ;

namespace simreceiver {

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD}) sigaddset(&set, sig);
  return set;
}

void BlockHandledSignals() {
  const sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::optional<pid_t> SpawnChild(const std::vector<std::string>& program,
                                const std::vector<std::pair<std::string, std::string>>& set,
                                std::string& error, int& exitStatus) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    // The "=" is part of the match, so setting PATH does not drop a variable such as PATH_EXTRA.
    for (const auto& [name, value] : set) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);

  // Pointers are taken only once the string vectors are complete: growing a vector moves its
  // strings, and a short string's characters move with it.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = program;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  const sigset_t handled = HandledSignals();
  // A blocked mask survives exec, so without this the child would inherit it and never see SIGTERM
  // or SIGINT.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &handled);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, hence strerror(result) and not errno.
  if (result != 0) {
    error = "cannot start " + program[0] + ": " + std::strerror(result);
    exitStatus = result == ENOENT ? 127 : 126;
    return std::nullopt;
  }
  return pid;
}

ReceivedSignal WaitForSignal(std::chrono::milliseconds timeout) {
  const sigset_t set = HandledSignals();
  // A negative timeout becomes 0, which only polls. 1500 ms splits into 1 s and 500000000 ns,
  // keeping the nanoseconds below one second as timespec requires.
  const auto count = timeout.count() < 0 ? 0 : timeout.count();
  timespec wait{static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1000000L};
  siginfo_t info{};
  const int sig = sigtimedwait(&set, &info, &wait);
  // Covers the timeout and also an interrupted wait, so an empty result can come early.
  if (sig < 0) return {};
  // The terminal driver signals the foreground group from the kernel; kill() by a process
  // (a test, a shell's kill) says SI_USER or SI_QUEUE.
  return {sig, info.si_code == SI_KERNEL};
}

std::optional<int> ReapChild(pid_t child) {
  int status = 0;
  pid_t reaped = 0;
  do {
    // WNOHANG gives 0 while the child still runs, which ends up as the empty result below. A child
    // ended by SIGTERM (15) gives 143.
    reaped = waitpid(child, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != child) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace simreceiver
