// SPDX-License-Identifier: GPL-3.0-or-later
// The remote-control server over real loopback sockets with a fake target: where it listens,
// its limits (clients, line length, silence, clients that do not read) and that many commands
// and connections leave no descriptors or clients behind.
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <sys/socket.h>
#include <vector>

#include "fake_remote_target.h"
#include "remote/rigctl_server.h"

using velmora::RigctlServer;
using velmora::RigctlServerOptions;
using velmora::fake::FakeRemoteTarget;

namespace {

constexpr int kWaitMs = 20000;  // outer limit for anything that could hang

// Port 0 lets the system pick a free port, which a test then reads back from server.Port(), so no
// test depends on a fixed port being free. The other options keep their defaults.
RigctlServerOptions AnyPort() {
  RigctlServerOptions options;
  options.port = 0;
  return options;
}

// Runs the event loop until `condition` holds, waking for every event (QTest::qWaitFor naps
// 10 ms a round, which makes thousands of round trips slow). False after `timeoutMs`.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = kWaitMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QTimer wake;  // bounds each wait for an event
  // A repeating tick: without it WaitForMoreEvents could block for as long as no event came, and
  // the deadline would not be looked at. A time-out can therefore be noticed up to about 50 ms
  // late.
  wake.start(50);
  // The condition is tested before the deadline, so one that already holds returns true without
  // running the event loop at all.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // processEvents() does not carry out deleteLater() when called outside a running event loop,
    // so the pending deletions are sent by hand; otherwise objects released that way would pile up
    // while a test waits.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Counts the entries of Linux's /proc/self/fd, one for each open descriptor. The result is only
// ever compared with another count taken the same way, so a descriptor the listing itself needs
// cancels out.
qsizetype OpenDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(); }

// A client socket of the test, on the same event loop as the server.
class TestClient {
 public:
  // connectToHost() only begins the connection; it completes while WaitUntil or a QTRY macro runs
  // the event loop. Bytes sent before then are kept by the socket and go out once it is connected.
  explicit TestClient(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    m_socket.connectToHost(address, port);
  }
  QTcpSocket& socket() { return m_socket; }
  // Waits for the connected state alone, so a connection that is refused, or closed again before
  // this looks, uses up the whole kWaitMs and gives false. Where a close is expected, call
  // WaitClosed() instead.
  bool Connected() {
    return WaitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
  }
  // Queues the bytes exactly as given, so the caller supplies the line ends; Ask() adds one
  // itself.
  void Send(const QByteArray& bytes) { m_socket.write(bytes); }
  // Waits for `lines` more answer lines and returns them, joined.
  QByteArray Read(int lines) {
    (void)WaitUntil([&] {
      const bool closed = Closed();  // takes what has arrived first
      // A close ends the wait too, since nothing more can come. A client dropped too early then
      // fails its comparison at once instead of after kWaitMs.
      return m_received.count('\n') >= lines || closed;
    });
    // After a close or a time-out there may be fewer lines than asked for; the whole buffer is
    // then returned, so the failing comparison shows what did arrive.
    const qsizetype end = NthLineEnd(lines);
    const QByteArray text = m_received.left(end);
    // Lines beyond those asked for stay for the next call: with "a\nb\n" received, Read(1) returns
    // "a\n" and leaves "b\n".
    m_received.remove(0, end);
    return text;
  }
  // `lines` must match the form of the command: "f" answers one line, "+f" three. Too few leaves
  // the rest to be taken for the next answer; too many waits until the time limit.
  QByteArray Ask(const QByteArray& line, int lines = 1) {
    Send(line + '\n');
    return Read(lines);
  }
  // True once the server has closed the connection; everything it sent is in Received().
  bool WaitClosed() { return WaitUntil([this] { return Closed(); }); }
  // Gives only what Read() has not already taken, so the tests that compare a whole conversation
  // call this without reading first.
  const QByteArray& Received() {
    Pull();
    return m_received;
  }

 private:
  void Pull() { m_received += m_socket.readAll(); }
  // Pulls before it looks at the state, so a true result means that the last bytes are already in
  // m_received. A refused connection counts as closed as well, which the test of Stop() relies on.
  bool Closed() {
    Pull();
    return m_socket.state() == QAbstractSocket::UnconnectedState;
  }
  // Index just past the given number of line ends, or the buffer's size if it holds fewer. For
  // "f\ng\nh", two lines give 4 and three give 5, the size; zero lines give 0.
  qsizetype NthLineEnd(int lines) const {
    qsizetype at = 0;
    for (int i = 0; i < lines; ++i) {
      const qsizetype end = m_received.indexOf('\n', at);
      if (end < 0) return m_received.size();
      at = end + 1;
    }
    return at;
  }
  QTcpSocket m_socket;
  QByteArray m_received;
};

}  // namespace

// Each test builds its own target, then the server on it, then the clients, so they are destroyed
// in the reverse order and the target outlives the server that reports to it. Server and clients
// share one thread: a client that blocked while waiting for an answer would keep the server from
// giving it, so answers are awaited by running the event loop.
class TestRigctlServer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void start_servesBothLoopbackAddresses_orSaysThereIsNoIpv6() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QStringList notices;
    QString error;
    QVERIFY2(server.Start(&notices, &error), qPrintable(error));
    QVERIFY(server.Port() != 0);

    const QList<QHostAddress> addresses = server.ListeningAddresses();
    QCOMPARE(addresses.front(), QHostAddress(QHostAddress::LocalHost));
    // A machine without IPv6 passes as well, provided the server tells of it in exactly one
    // notice.
    if (addresses.size() == 2) {
      QCOMPARE(addresses[1], QHostAddress(QHostAddress::LocalHostIPv6));
      QVERIFY(notices.isEmpty());
    } else {
      QCOMPARE(notices.size(), 1);
      QVERIFY(notices[0].contains(QStringLiteral("127.0.0.1 only")));
    }
    for (const QHostAddress& address : addresses) {
      TestClient client(server.Port(), address);
      QVERIFY(client.Connected());
      QCOMPARE(client.Ask("f"), QByteArray("433100000\n"));
      QCOMPARE(client.Ask("F 145500000"), QByteArray("RPRT 0\n"));
      QCOMPARE(client.Ask("+f", 3), QByteArray("get_freq:\nFrequency: 145500000\nRPRT 0\n"));
      // The F above moved the shared fake to 145500 kHz; without this reset the first "f" on the
      // second address would answer 145500000.
      target.frequencyKHz = 433100;
    }
    // One tuning call per address: the list has one or two entries, depending on whether IPv6 was
    // there.
    QCOMPARE(target.calls, QStringList(addresses.size(), QStringLiteral("TuneTo 145500")));
  }

  void start_fails_whenThePortIsTaken() {
    // The squatter holds a port the system has just given it, so the clash is certain whatever
    // else runs on the machine.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
    FakeRemoteTarget target;
    RigctlServerOptions options;
    options.port = squatter.serverPort();
    RigctlServer server(target, options);
    QString error;
    QVERIFY(!server.Start(nullptr, &error));
    QVERIFY2(error.contains(QString::number(options.port)), qPrintable(error));
    // Port() is 0 while nothing listens, after a failed Start() just as after Stop().
    QCOMPARE(server.Port(), quint16(0));
  }

  void start_onTheGivenAddressOnly() {
    FakeRemoteTarget target;
    RigctlServerOptions options = AnyPort();
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    RigctlServer server(target, options);
    QStringList notices;
    QVERIFY(server.Start(&notices, nullptr));
    // A given address replaces the default pair, so there is no ::1 here and, unlike in the first
    // test, no notice about its absence either.
    QCOMPARE(server.ListeningAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)});
    QVERIFY(notices.isEmpty());  // a loopback address needs no warning
  }

  void listenNotice_warnsOfNoAuthentication_offTheLoopback_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("warns");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << false;
    QTest::newRow("127.0.0.2") << "127.0.0.2" << false;
    QTest::newRow("::1") << "::1" << false;
    QTest::newRow("LAN") << "192.168.1.5" << true;
    // The wildcard addresses include the loopback but also every other interface, so they warn.
    QTest::newRow("every IPv4 address") << "0.0.0.0" << true;
    QTest::newRow("every IPv6 address") << "::" << true;
  }

  void listenNotice_warnsOfNoAuthentication_offTheLoopback() {
    QFETCH(QString, address);
    QFETCH(bool, warns);
    // Only the text is asked for and no socket is opened, so the LAN address need not belong to
    // this machine.
    const QString notice = velmora::RigctlListenNotice(QHostAddress(address), 4532);
    QCOMPARE(!notice.isEmpty(), warns);
    if (warns) {
      QVERIFY(notice.contains(QStringLiteral("no authentication")));
      QVERIFY(notice.contains(address + QStringLiteral(" port 4532")));
    }
  }

  void parseListenAddress_takesNumericAddressesOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");  // empty: refused
    QTest::newRow("IPv4") << "192.168.1.5" << "192.168.1.5";
    QTest::newRow("IPv6") << "fd00::2" << "fd00::2";
    QTest::newRow("IPv6 in brackets") << "[::1]" << "::1";
    QTest::newRow("host name") << "localhost" << "";
    QTest::newRow("with a port") << "127.0.0.1:4532" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("empty brackets") << "[]" << "";
  }

  void parseListenAddress_takesNumericAddressesOnly() {
    QFETCH(QString, text);
    QFETCH(QString, address);
    const std::optional<QHostAddress> parsed = velmora::ParseListenAddress(text);
    QCOMPARE(parsed.has_value(), !address.isEmpty());
    if (parsed) QCOMPARE(*parsed, QHostAddress(address));
  }

  void parseRigctlPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");  // 0: refused
    QTest::newRow("4532") << "4532" << 4532;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("65535") << "65535" << 65535;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("65536") << "65536" << 0;
    QTest::newRow("sign") << "+4532" << 0;
    QTest::newRow("space") << " 4532" << 0;
    QTest::newRow("letters") << "45a2" << 0;
    QTest::newRow("empty") << "" << 0;
    // The number is within range, yet the text is refused: leading zeros do not make up for ten
    // characters where a port has at most five.
    QTest::newRow("long zeros") << "0000004532" << 0;
  }

  void parseRigctlPort() {
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<quint16> parsed = velmora::ParseRigctlPort(text);
    QCOMPARE(parsed.value_or(0), port);
  }

  void ninthClient_isClosedAtOnce_andEightAreServed() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 8; ++i) {
      clients.push_back(std::make_unique<TestClient>(server.Port()));
      QVERIFY(clients.back()->Connected());
    }
    // Connected() can be true before the server has taken the connection from its queue. Waiting
    // for the target's count makes sure all eight places are filled before the ninth client comes.
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 8, kWaitMs);

    TestClient ninth(server.Port());
    // The ninth asks a question so that its silence means something: no answer arrives, and the
    // fake's frequency is not read either.
    ninth.Send("f\n");
    QVERIFY(ninth.WaitClosed());
    QCOMPARE(ninth.Received(), QByteArray());
    QCOMPARE(target.clients, 8);
    QCOMPARE(target.frequencyReads, 0);
    for (auto& client : clients) QCOMPARE(client->Ask("f"), QByteArray("433100000\n"));

    // A place freed is a place for the next client, also when the client vanishes with a reset.
    const linger reset{1, 0};
    // Lingering switched on with a time of 0 makes the close send a reset instead of an orderly
    // end. It has to be set before abort(), after which the socket has no descriptor.
    QCOMPARE(::setsockopt(int(clients.front()->socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    clients.front()->socket().abort();
    // The server must have noticed the reset first; a client arriving while eight are still
    // counted would be turned away.
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 7, kWaitMs);
    TestClient next(server.Port());
    QCOMPARE(next.Ask("f"), QByteArray("433100000\n"));
    QCOMPARE(target.clients, 8);
  }

  void longLine_dropsTheClient_afterAnsweringTheLinesBefore_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<bool>("dropped");
    const QByteArray limit(1024, 'x');
    // 1024 bytes are still a line: it is answered as an unknown command, and the "f" after it is
    // answered as usual.
    QTest::newRow("1024 bytes, then a line end") << limit + "\nf\n" << QByteArray("RPRT -11\n433100000\n") << false;
    // The CR counts towards the limit: 1 + 1022 + 1 = 1024 bytes. What is left is an F without a
    // value, hence RPRT -1 instead of -11.
    QTest::newRow("1024 bytes and CR") << "F" + QByteArray(1022, ' ') + "\r\nf\n" << QByteArray("RPRT -1\n433100000\n") << false;
    // One byte over: the "f" before the long line is answered, the one after it is not.
    QTest::newRow("1025 bytes, then a line end") << "f\n" + limit + "x\nf\n" << QByteArray("433100000\n") << true;
    // The drop does not wait for a line end, so an endless line cannot make the server's buffer
    // grow.
    QTest::newRow("1025 bytes, no line end yet") << "f\n" + limit + "x" << QByteArray("433100000\n") << true;
    QTest::newRow("64 KiB without a line end") << QByteArray(65536, 'f') << QByteArray() << true;
  }

  void longLine_dropsTheClient_afterAnsweringTheLinesBefore() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, answers);
    QFETCH(bool, dropped);
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    TestClient client(server.Port());
    QVERIFY(client.Connected());
    client.Send(bytes);
    if (dropped) {
      QVERIFY(client.WaitClosed());
      QCOMPARE(client.Received(), answers);
      // The client can see the close before the target's count has fallen, so this one is waited
      // for.
      QTRY_COMPARE_WITH_TIMEOUT(target.clients, 0, kWaitMs);
    } else {
      QCOMPARE(client.Read(int(answers.count('\n'))), answers);
      QCOMPARE(target.clients, 1);
    }
  }

  void silentClient_isDropped_whileATalkingOneStays() {
    FakeRemoteTarget target;
    RigctlServerOptions options = AnyPort();
    options.idleTimeout = std::chrono::milliseconds(1500);
    RigctlServer server(target, options);
    QVERIFY(server.Start(nullptr, nullptr));
    TestClient silent(server.Port());
    TestClient talking(server.Port());
    QVERIFY(silent.Connected());
    QVERIFY(talking.Connected());
    // A line begun but never ended is silence too.
    silent.Send("F 1234");

    int answered = 0;
    // Each round asks once and then waits for at most about 50 ms, so the talking client stays far
    // inside its 1.5 s while the silent one runs out of it.
    QVERIFY(WaitUntil([&] {
      if (talking.Ask("f") == "433100000\n") ++answered;
      return silent.socket().state() == QAbstractSocket::UnconnectedState;
    }, kWaitMs));
    QVERIFY(answered > 0);
    QCOMPARE(talking.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(talking.Ask("f"), QByteArray("433100000\n"));
    QCOMPARE(target.clients, 1);
    // The unfinished "F 1234" is thrown away with its client and not carried out as a command.
    QVERIFY(target.calls.isEmpty());
  }

  void quit_answersThenCloses_leavingLaterLinesUnanswered() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    TestClient client(server.Port());
    client.Send("f\nq\nG UP\n");
    QVERIFY(client.WaitClosed());
    QCOMPARE(client.Received(), QByteArray("433100000\nRPRT 0\n"));
    QVERIFY(target.calls.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 0, kWaitMs);
    // The target hears of the arrival once and of the departure once, with no repeats.
    QCOMPARE(target.clientCounts, (QList<int>{1, 0}));
  }

  // As `printf 'f\nl STRENGTH\n' | nc -N 127.0.0.1 4532` does in a script: the client ends its
  // sending side right after its lines and reads the answers until the server closes.
  void clientThatEndsItsSendingSide_stillGetsEveryAnswer() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    TestClient client(server.Port());
    QVERIFY(client.Connected());
    client.Send("f\nl STRENGTH\nG UP\n");
    // shutdown() works on the descriptor behind Qt's back, so the lines must have left Qt's own
    // write buffer first; whatever was still in it could no longer be sent.
    QVERIFY(client.socket().waitForBytesWritten(kWaitMs));
    QCOMPARE(::shutdown(int(client.socket().socketDescriptor()), SHUT_WR), 0);
    QVERIFY(client.WaitClosed());
    QCOMPARE(client.Received(), QByteArray("433100000\n-6\nRPRT 0\n"));
    QCOMPARE(target.calls, QStringList{"TuneStepUp"});
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 0, kWaitMs);
  }

  // 10,000 commands on one connection and 500 connections opened and closed: every answer
  // comes, and afterwards no descriptor, socket or client record is left over.
  void manyCommandsAndConnections_leaveNothingBehind() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    // Both baselines are taken after Start(), so the listening sockets are part of them and only
    // what the clients add could differ.
    const qsizetype descriptors = OpenDescriptors();
    const qsizetype children = server.children().size();

    {
      TestClient client(server.Port());
      for (int batch = 0; batch < 100; ++batch) {
        QByteArray lines;
        for (int i = 0; i < 50; ++i) lines += "f\nl STRENGTH\n";
        client.Send(lines);
        const QByteArray answers = client.Read(100);
        QCOMPARE(answers, QByteArray("433100000\n-6\n").repeated(50));
      }
      // Only "f" reads the frequency: 100 batches of 50 make 5000, and the STRENGTH lines add
      // nothing.
      QCOMPARE(target.frequencyReads, 5000);
    }
    for (int i = 0; i < 500; ++i) {
      TestClient client(server.Port());
      client.Send("G UP\n+l SQL\nq\n");
      QVERIFY(client.WaitClosed());
      // One line for G UP, three for the extended level and one for q. The server closes after q,
      // so each round ends without the client hanging up.
      QCOMPARE(client.Received(), QByteArray("RPRT 0\nget_level: SQL\n0.031250\nRPRT 0\nRPRT 0\n"));
    }
    QCOMPARE(target.calls.size(), 500);

    // The server finishes closing and deleting in its event loop, possibly after the client has
    // seen the end, so all three counts are waited for.
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(server.children().size(), children, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(OpenDescriptors(), descriptors, kWaitMs);
  }

  // A client that sends but never reads: once its unread answers pile up, its further lines
  // wait instead of being answered into memory; when it reads, every answer comes, in order.
  void clientThatDoesNotRead_isHeldBack_thenAnsweredInFull() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    TestClient client(server.Port());
    QVERIFY(client.Connected());
    // With its read buffer full, Qt stops taking bytes from the system; the system's buffers fill
    // up next, and then the server's writes no longer drain.
    client.socket().setReadBufferSize(1);  // the test's side reads next to nothing
    constexpr int kLines = 200000;         // ~8 MB of answers, beyond any socket buffers
    client.Send(QByteArray("+f\n").repeated(kLines));
    QTest::qWait(1000);
    QVERIFY2(target.frequencyReads < kLines, qPrintable(QString::number(target.frequencyReads)));

    // 0 means unlimited: the socket reads again, the answers drain and the server goes on with the
    // lines it held back.
    client.socket().setReadBufferSize(0);
    const QByteArray all = client.Read(3 * kLines);
    QCOMPARE(target.frequencyReads, kLines);
    // The literal's size less its closing NUL is 38 bytes, so 200000 answers make 7600000.
    // Comparing the size first gives a short message when answers are lost.
    QCOMPARE(all.size(), qsizetype(kLines) * qsizetype(sizeof("get_freq:\nFrequency: 433100000\nRPRT 0\n") - 1));
    QVERIFY(all == QByteArray("get_freq:\nFrequency: 433100000\nRPRT 0\n").repeated(kLines));
  }

  void stop_dropsEveryClient_andTheTargetHearsNone() {
    FakeRemoteTarget target;
    RigctlServer server(target, AnyPort());
    QVERIFY(server.Start(nullptr, nullptr));
    // Kept because Port() is 0 after Stop(), and the late client needs the old number.
    const quint16 port = server.Port();
    TestClient a(port), b(port);
    QTRY_COMPARE_WITH_TIMEOUT(target.clients, 2, kWaitMs);
    server.Stop();
    // Compared without waiting: Stop() must have told the target before it returns.
    QCOMPARE(target.clients, 0);
    QVERIFY(a.WaitClosed());
    QVERIFY(b.WaitClosed());
    QCOMPARE(server.Port(), quint16(0));
    TestClient late(port);
    QVERIFY(late.WaitClosed());  // refused: nothing listens any more
  }
};

QTEST_GUILESS_MAIN(TestRigctlServer)
#include "tst_rigctl_server.moc"
