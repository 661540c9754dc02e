// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control: one line through the rigctl protocol, and a client's poll (f and l STRENGTH,
// as loggers and trackers poll) through the server over a real loopback socket, client and
// server on the one thread, so the time is both sides' together.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpSocket>

#include "fake_remote_target.h"
#include "remote/rigctl_server.h"
#include "remote/rigctl_session.h"

namespace {

void BM_AnswerLine(benchmark::State& state, const char* line) {
  velmora::fake::FakeRemoteTarget target;
  velmora::RigctlSession session(target);
  session.Answer("\\chk_vfo");
  for (auto _ : state) benchmark::DoNotOptimize(session.Answer(line));
}
BENCHMARK_CAPTURE(BM_AnswerLine, get_freq, "f");
BENCHMARK_CAPTURE(BM_AnswerLine, strength, "l STRENGTH");
BENCHMARK_CAPTURE(BM_AnswerLine, set_freq, "F 433100000.000000");
BENCHMARK_CAPTURE(BM_AnswerLine, dump_state, "\\dump_state");

void BM_LoopbackPoll(benchmark::State& state) {
  velmora::fake::FakeRemoteTarget target;
  velmora::RigctlServerOptions options;
  options.port = 0;
  velmora::RigctlServer server(target, options);
  if (!server.Start(nullptr, nullptr)) {
    state.SkipWithError("cannot listen on 127.0.0.1");
    return;
  }
  QTcpSocket client;
  client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.Port());
  while (client.state() != QAbstractSocket::ConnectedState || target.clients == 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QByteArray received;
  for (auto _ : state) {
    client.write("f\nl STRENGTH\n");
    while (received.count('\n') < 2) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      received += client.readAll();
    }
    received.clear();
  }
  state.counters["polls_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopbackPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
