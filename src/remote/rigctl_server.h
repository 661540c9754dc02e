// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remote-control server: hamlib's net rigctl protocol (RigctlSession) over TCP, on the
// caller's event loop (Qt Network, never blocking it). By default it listens on 127.0.0.1 and
// on ::1 when the machine has IPv6; `listenAddress` (--rigctl-listen=ADDR) replaces both.
//
// Limits, so that a misbehaving client cannot hurt the program: at most `maxClients` at once
// (one more is accepted and closed at once, without an answer); a line longer than
// kMaxLineBytes or a client silent for `idleTimeout` is dropped; while more than
// kMaxUnsentBytes of answers wait for a client that does not read them, its further lines wait
// too (in a small read buffer, then in the kernel), so memory stays bounded.
//
// Used on one thread, the one whose event loop runs it. The target must outlive the server.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "remote/remote_target.h"

class QTcpServer;

namespace velmora {

inline constexpr quint16 kRigctlDefaultPort = 4532;
inline constexpr int kRigctlMaxClients = 8;
inline constexpr qsizetype kMaxLineBytes = 1024;
inline constexpr qint64 kMaxUnsentBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kRigctlIdleTimeout = std::chrono::minutes(10);

struct RigctlServerOptions {
  quint16 port = kRigctlDefaultPort;            // 0: any free port (the same on both addresses)
  std::optional<QHostAddress> listenAddress;    // nothing: the loopback addresses
  int maxClients = kRigctlMaxClients;
  std::chrono::milliseconds idleTimeout = kRigctlIdleTimeout;
};

// The address of --rigctl-listen=ADDR: a numeric IPv4 or IPv6 address, the latter optionally
// in brackets ("[::1]"). Host names are refused (looking one up could block). Nothing when
// `text` is not such an address.
std::optional<QHostAddress> ParseListenAddress(const QString& text);

// The line for stderr when remote control listens on `address`: empty for a loopback address,
// otherwise a warning that the protocol has no authentication.
QString RigctlListenNotice(const QHostAddress& address, quint16 port);

// The port of --rigctl=PORT: decimal digits only, 1..65535. Nothing otherwise.
std::optional<quint16> ParseRigctlPort(const QString& text);

class RigctlServer : public QObject {
  Q_OBJECT

 public:
  RigctlServer(RemoteTarget& target, RigctlServerOptions options, QObject* parent = nullptr);
  ~RigctlServer() override;  // drops every client without telling the target

  // Starts listening. False, with the reason in *error, when the first address (127.0.0.1 or
  // the one given) cannot be listened on. Appends to *notices the lines the user should see on
  // stderr: that there is no IPv6 (and so only 127.0.0.1), or that a non-loopback address is
  // served by a protocol without authentication.
  bool Start(QStringList* notices, QString* error);
  // Closes the listening sockets and drops every client (the target hears the count fall to 0).
  void Stop();

  // The port listened on (the chosen one when the options said 0); 0 when not listening.
  quint16 Port() const;
  QList<QHostAddress> ListeningAddresses() const;
  int ClientCount() const { return static_cast<int>(m_clients.size()); }

 private:
  struct Client;

  void Accept(QTcpServer* server);
  void Pump(Client* client);
  void Drop(Client* client);
  void Forget(Client* client);

  RemoteTarget& m_target;
  RigctlServerOptions m_options;
  std::vector<std::unique_ptr<QTcpServer>> m_servers;
  std::vector<Client*> m_clients;  // owned as QObject children of this server
};

}  // namespace velmora
