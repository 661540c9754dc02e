// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/rigctl_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "remote/rigctl_session.h"

namespace velmora {

// One connected client: its socket and timer are its children, so deleting it (later, never
// inside one of their own signals) ends both.
struct RigctlServer::Client : QObject {
  Client(QTcpSocket* s, RemoteTarget& target, QObject* parent)
      : QObject(parent), socket(s), session(target), idle(this) {
    socket->setParent(this);
  }
  QTcpSocket* socket;
  RigctlSession session;
  QTimer idle;
  QByteArray pending;    // received bytes not yet answered: whole lines, then part of one
  bool closing = false;  // answered "q": nothing more is read
};

namespace {

// Qt keeps at most this much unread per client; beyond it the kernel holds the client back.
constexpr qint64 kReadBufferBytes = 4096;

}  // namespace

std::optional<QHostAddress> ParseListenAddress(const QString& text) {
  QString bare = text;
  if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
  QHostAddress address;
  if (bare.isEmpty() || !address.setAddress(bare)) return std::nullopt;
  return address;
}

QString RigctlListenNotice(const QHostAddress& address, quint16 port) {
  if (address.isLoopback()) return {};
  return QStringLiteral(
             "velmora: remote control listens on %1 port %2; the rigctl protocol has no "
             "authentication: anyone who can reach it can tune the receiver and search")
      .arg(address.toString())
      .arg(port);
}

std::optional<quint16> ParseRigctlPort(const QString& text) {
  if (text.isEmpty() || text.size() > 5) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
    return std::nullopt;
  }
  const int port = text.toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<quint16>(port);
}

RigctlServer::RigctlServer(RemoteTarget& target, RigctlServerOptions options, QObject* parent)
    : QObject(parent), m_target(target), m_options(std::move(options)) {}

RigctlServer::~RigctlServer() {
  for (Client* client : m_clients) {
    client->socket->disconnect(this);
    client->disconnect(this);
    client->socket->abort();
    delete client;
  }
  m_clients.clear();
}

bool RigctlServer::Start(QStringList* notices, QString* error) {
  Stop();
  QList<QHostAddress> addresses;
  if (m_options.listenAddress) {
    addresses << *m_options.listenAddress;
  } else {
    addresses << QHostAddress(QHostAddress::LocalHost) << QHostAddress(QHostAddress::LocalHostIPv6);
  }
  for (const QHostAddress& address : addresses) {
    auto server = std::make_unique<QTcpServer>();
    // Every address after the first takes the first one's port, also when the system chose it.
    const quint16 port = m_servers.empty() ? m_options.port : m_servers.front()->serverPort();
    if (!server->listen(address, port)) {
      if (m_servers.empty()) {
        if (error != nullptr) {
          *error = QStringLiteral("velmora: remote control cannot listen on %1 port %2: %3")
                       .arg(address.toString())
                       .arg(port)
                       .arg(server->errorString());
        }
        return false;
      }
      if (notices != nullptr) {
        *notices << QStringLiteral("velmora: remote control listens on 127.0.0.1 only: not on ::1 port %1 (%2)")
                        .arg(port)
                        .arg(server->errorString());
      }
      continue;
    }
    QTcpServer* raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw] { Accept(raw); });
    m_servers.push_back(std::move(server));
  }
  if (m_options.listenAddress && notices != nullptr) {
    const QString notice = RigctlListenNotice(*m_options.listenAddress, Port());
    if (!notice.isEmpty()) *notices << notice;
  }
  return true;
}

void RigctlServer::Stop() {
  m_servers.clear();
  while (!m_clients.empty()) {
    Client* client = m_clients.back();
    client->socket->disconnect(this);
    client->socket->abort();
    Forget(client);
  }
}

quint16 RigctlServer::Port() const { return m_servers.empty() ? 0 : m_servers.front()->serverPort(); }

QList<QHostAddress> RigctlServer::ListeningAddresses() const {
  QList<QHostAddress> addresses;
  for (const auto& server : m_servers) addresses << server->serverAddress();
  return addresses;
}

void RigctlServer::Accept(QTcpServer* server) {
  while (QTcpSocket* socket = server->nextPendingConnection()) {
    if (ClientCount() >= m_options.maxClients) {
      socket->close();
      socket->deleteLater();
      continue;
    }
    socket->setReadBufferSize(kReadBufferBytes);
    auto* client = new Client(socket, m_target, this);
    m_clients.push_back(client);
    client->idle.setSingleShot(true);
    client->idle.setInterval(m_options.idleTimeout);
    connect(&client->idle, &QTimer::timeout, this, [this, client] { Drop(client); });
    connect(socket, &QTcpSocket::readyRead, this, [this, client] {
      client->idle.start();
      Pump(client);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, client] { Pump(client); });
    connect(socket, &QTcpSocket::disconnected, this, [this, client] { Forget(client); });
    client->idle.start();
    m_target.RemoteClientsChanged(ClientCount());
    // Lines that arrived with the connection itself.
    if (socket->bytesAvailable() > 0) Pump(client);
  }
}

// Answers whole lines while the client keeps up with reading the answers, then takes more
// from the socket; a line that grows past the limit ends the client.
void RigctlServer::Pump(Client* client) {
  QTcpSocket* socket = client->socket;
  for (;;) {
    bool heldBack = false;
    while (!client->closing) {
      if (socket->bytesToWrite() > kMaxUnsentBytes) {
        heldBack = true;
        break;
      }
      const qsizetype end = client->pending.indexOf('\n');
      if (end < 0) {
        if (client->pending.size() > kMaxLineBytes) return Drop(client);
        if (socket->bytesAvailable() == 0) break;
        client->pending += socket->read(kReadBufferBytes);
        continue;
      }
      if (end > kMaxLineBytes) return Drop(client);
      const RigctlReply reply = client->session.Answer(QByteArrayView(client->pending).first(end));
      client->pending.remove(0, end + 1);
      if (!reply.text.isEmpty()) socket->write(reply.text);
      if (reply.close) {
        client->closing = true;
        socket->disconnectFromHost();  // sends what is written first; `disconnected` forgets it
      }
    }
    if (client->closing || socket->bytesToWrite() == 0) return;
    // Hand the answers to the system now: Qt closes a socket outright when the client ends its
    // sending side (as `printf 'f\n' | nc -N` does), and answers still in Qt's buffer are lost.
    socket->flush();
    // Called from bytesWritten, this flush signals nothing more: if it made room, go on here.
    if (!heldBack || socket->bytesToWrite() > kMaxUnsentBytes) return;
  }
}

void RigctlServer::Drop(Client* client) {
  if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) return;
  QTcpSocket* socket = client->socket;
  socket->disconnect(this);
  // Answers to the lines before the fault still go out when the system takes them at once;
  // a client that has left them unread loses them.
  socket->flush();
  if (socket->bytesToWrite() == 0) {
    socket->disconnectFromHost();
  } else {
    socket->abort();
  }
  Forget(client);
}

void RigctlServer::Forget(Client* client) {
  const auto it = std::find(m_clients.begin(), m_clients.end(), client);
  if (it == m_clients.end()) return;
  m_clients.erase(it);
  client->socket->disconnect(this);
  client->idle.disconnect(this);
  client->idle.stop();
  client->deleteLater();
  m_target.RemoteClientsChanged(ClientCount());
}

}  // namespace velmora
