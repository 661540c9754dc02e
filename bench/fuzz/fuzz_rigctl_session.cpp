// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctl protocol on any bytes, cut into lines as the server cuts them, against a target
// that checks what it is asked: every non-blank line gets an answer ending in a line end,
// answers that report an outcome end in "RPRT n", only q ends the connection, and the program
// is only ever asked for frequencies inside the receiver and hold levels inside their range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QByteArrayView>

#include "remote/remote_target.h"
#include "remote/rigctl_session.h"
#include "search/search_options.h"

namespace {

[[noreturn]] void Fail(const char* what, QByteArrayView line) {
  std::fprintf(stderr, "%s, for the line:", what);
  for (char c : line) std::fprintf(stderr, " %02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  std::fprintf(stderr, "\n");
  std::abort();
}

class CheckingTarget : public velmora::RemoteTarget {
 public:
  std::int32_t FrequencyKHz() const override { return m_kHz; }
  bool TuneTo(std::int32_t kHz) override {
    if (kHz < 0 || kHz > velmora::kReceiverMaxKHz) Fail("tuned outside the receiver", m_line);
    m_kHz = kHz;
    return (kHz & 1) == 0;  // refuse some, as the program may
  }
  std::int32_t NewestPeak() const override { return m_peak; }
  std::int32_t HoldLevel() const override { return m_hold; }
  void SetHoldLevel(std::int32_t level) override {
    if (level < 0 || level > velmora::kMaxHoldLevel) Fail("hold level outside its range", m_line);
    m_hold = level;
    m_peak = (m_peak * 7 + 1) % 32769;  // move the level along too
  }
  bool StartSearchUp() override { return true; }
  bool StartListSearch() override { return (m_hold & 1) != 0; }
  void StopSearch() override {}
  void TuneStepUp() override {}
  void TuneStepDown() override {}
  void RemoteClientsChanged(int) override {}

  QByteArrayView m_line;

 private:
  std::int32_t m_kHz = 433100;
  std::int32_t m_peak = 0;
  std::int32_t m_hold = 1024;
};

bool IsBlank(QByteArrayView line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckingTarget target;
  velmora::RigctlSession session(target);
  qsizetype begin = 0;
  while (begin < input.size()) {
    qsizetype end = input.indexOf('\n', begin);
    if (end < 0) end = input.size();
    const QByteArrayView line = input.sliced(begin, end - begin);
    begin = end + 1;
    target.m_line = line;

    const velmora::RigctlReply reply = session.Answer(line);
    if (reply.text.isEmpty()) {
      if (!IsBlank(line)) Fail("no answer", line);
      continue;
    }
    if (!reply.text.endsWith('\n')) Fail("an answer without its line end", line);
    const QByteArray trimmed = QByteArray(line.data(), line.size()).trimmed();
    const bool extended = trimmed.startsWith('+');
    const qsizetype lastStart = reply.text.lastIndexOf('\n', reply.text.size() - 2) + 1;
    const QByteArray last = reply.text.mid(lastStart);
    if (reply.text.startsWith("RPRT ") && lastStart != 0) Fail("more after an RPRT line", line);
    if (extended && trimmed != "+\\chk_vfo" && !last.startsWith("RPRT ")) Fail("an extended answer without RPRT", line);
    if (reply.close) {
      if (trimmed != "q" && trimmed != "Q" && trimmed != "+q" && trimmed != "+Q") Fail("closed by a line that is not q", line);
      break;
    }
  }
  return 0;
}
