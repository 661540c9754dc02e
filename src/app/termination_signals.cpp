// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

// Carries termination signals from a signal handler into Qt's event loop through a socket pair.
// The handler writes a byte to one end; the notifier on the other end calls OnReadable, which
// empties the socket and emits terminationRequested. The sockets and the saved handlers are global
// because a signal handler gets no object, and a first socket other than -1 marks the signals as
// taken.
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the notifier.
int g_signalSockets[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];

extern "C" void OnTerminationSignal(int) {
  // The handler can interrupt code that is about to read errno, and write() may change it.
  const int savedErrno = errno;
  const char byte = 1;
  // A full socket means a request is already pending; nothing more to say.
  [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &byte, 1);
  errno = savedErrno;
}

bool MakeNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) != -1;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (g_signalSockets[0] != -1) return;  // another instance holds the signals
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0) {
    g_signalSockets[0] = g_signalSockets[1] = -1;
    return;
  }
  if (!MakeNonBlocking(g_signalSockets[0]) || !MakeNonBlocking(g_signalSockets[1])) {
    ::close(g_signalSockets[0]);
    ::close(g_signalSockets[1]);
    g_signalSockets[0] = g_signalSockets[1] = -1;
    return;
  }

  m_notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);

  // Installed last, so a signal finds both sockets open and the notifier connected.
  struct sigaction action = {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
  // Without a notifier this instance installed no handlers and owns no sockets, so another
  // instance's are left alone.
  if (m_notifier == nullptr) return;
  // Handlers go back before the sockets close; otherwise a late signal would write to a closed or
  // reused descriptor.
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete m_notifier;
  m_notifier = nullptr;
  ::close(g_signalSockets[0]);
  ::close(g_signalSockets[1]);
  g_signalSockets[0] = g_signalSockets[1] = -1;
}

void TerminationSignals::OnReadable() {
  char bytes[16];
  // Reads until the non-blocking socket is empty, so SIGTERM and SIGHUP arriving together give two
  // bytes but one emission. On a blocking socket the last read would hang the event loop.
  while (::read(g_signalSockets[1], bytes, sizeof bytes) > 0) {
  }
  Q_EMIT terminationRequested();
}

}  // namespace velmora
