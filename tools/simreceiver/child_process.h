// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Starting the program under test and waiting for it, with signals passed on.
//
// The simulated receiver blocks the signals it handles in every thread (BlockHandledSignals,
// called first thing in main, before any thread exists) and takes them one at a time with
// sigtimedwait; the child starts with them unblocked and at their default actions.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simreceiver {

// SIGINT, SIGTERM, SIGHUP (passed on), SIGUSR1, SIGUSR2 (unplug / replug), SIGCHLD.
sigset_t HandledSignals();
void BlockHandledSignals();

// Starts `program` (searched in PATH) with this process's environment, where each `set` entry
// replaces or adds one variable. Returns the child's pid, or empty with `error` set; `exitStatus`
// then holds the status to exit with (127: not found, 126: not executable).
std::optional<pid_t> SpawnChild(const std::vector<std::string>& program,
                                const std::vector<std::pair<std::string, std::string>>& set,
                                std::string& error, int& exitStatus);

struct ReceivedSignal {
  int number = 0;            // 0: none before the timeout
  bool toWholeGroup = false; // sent by the terminal (Ctrl-C, hang-up) to the whole process
                             // group, so the child, which shares it, has had it already
};

// Waits up to `timeout` for one of HandledSignals().
ReceivedSignal WaitForSignal(std::chrono::milliseconds timeout);

// The child's exit status if it has ended (reaped), as a shell reports it: its exit code, or
// 128 + the signal that ended it.
std::optional<int> ReapChild(pid_t child);

}  // namespace simreceiver
