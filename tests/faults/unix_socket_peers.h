// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Which unix sockets on this machine are connected to a socket bound to a given path, asked of
// the kernel (sock_diag): a socket's descriptor tells its inode, not what it is connected to.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstddef>
#include <cstring>

namespace velmora::test {

// The inodes of every unix socket whose peer is bound to a path under `prefix`; empty when the
// kernel cannot be asked.
inline QSet<quint32> UnixSocketsConnectedUnder(const QByteArray& prefix) {
  QSet<quint32> connected;
  const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return connected;

  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = ~0U;
  message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
  if (::send(diag, &message, sizeof message, 0) != static_cast<ssize_t>(sizeof message)) {
    ::close(diag);
    return connected;
  }

  QHash<quint32, QByteArray> names;  // inode -> bound path
  QHash<quint32, quint32> peers;     // inode -> peer's inode
  // Walked by hand: the kernel's NLMSG_* and RTA_* macros do not build cleanly with our warnings.
  constexpr std::size_t kAlign = 4;
  const auto aligned = [](std::size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); };
  alignas(nlmsghdr) char buffer[32768];
  bool done = false;
  while (!done) {
    const ssize_t received = ::recv(diag, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    const auto length = static_cast<std::size_t>(received);
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= length;) {
      nlmsghdr header;
      std::memcpy(&header, buffer + at, sizeof header);
      if (header.nlmsg_len < sizeof header || at + header.nlmsg_len > length) break;
      if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      const std::size_t body = at + aligned(sizeof header);
      if (body + sizeof(unix_diag_msg) <= at + header.nlmsg_len) {
        unix_diag_msg socket;
        std::memcpy(&socket, buffer + body, sizeof socket);
        for (std::size_t attribute = body + aligned(sizeof socket);
             attribute + sizeof(rtattr) <= at + header.nlmsg_len;) {
          rtattr attributeHeader;
          std::memcpy(&attributeHeader, buffer + attribute, sizeof attributeHeader);
          if (attributeHeader.rta_len < sizeof attributeHeader ||
              attribute + attributeHeader.rta_len > at + header.nlmsg_len)
            break;
          const char* payload = buffer + attribute + aligned(sizeof attributeHeader);
          const std::size_t payloadLength = attributeHeader.rta_len - aligned(sizeof attributeHeader);
          if (attributeHeader.rta_type == UNIX_DIAG_NAME) {
            names.insert(socket.udiag_ino, QByteArray(payload, static_cast<int>(payloadLength)));
          } else if (attributeHeader.rta_type == UNIX_DIAG_PEER && payloadLength >= sizeof(quint32)) {
            quint32 peer = 0;
            std::memcpy(&peer, payload, sizeof peer);
            peers.insert(socket.udiag_ino, peer);
          }
          attribute += aligned(attributeHeader.rta_len);
        }
      }
      at += aligned(header.nlmsg_len);
    }
  }
  ::close(diag);

  for (auto peer = peers.cbegin(); peer != peers.cend(); ++peer)
    if (names.value(peer.value()).startsWith(prefix)) connected.insert(peer.key());
  return connected;
}

}  // namespace velmora::test
