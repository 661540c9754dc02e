// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/rigctl_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "search/search_options.h"

namespace velmora {

namespace {

// The full scale the level bar shows and L SQL / l SQL count fractions of.
constexpr double kFullScale = 32768.0;
constexpr int kWeakestDb = -54;

enum class Command { Unknown, SetFreq, GetFreq, GetLevel, SetLevel, Scan, VfoOp, ChkVfo, DumpState,
                     GetPowerstat, Quit };

struct CommandName {
  char shortName;            // 0: long form only
  QByteArrayView longName;   // without the backslash; also the extended answer's header
  Command command;
  int arguments;
};

constexpr std::array<CommandName, 10> kCommands{{
    {'F', "set_freq", Command::SetFreq, 1},
    {'f', "get_freq", Command::GetFreq, 0},
    {'l', "get_level", Command::GetLevel, 1},
    {'L', "set_level", Command::SetLevel, 2},
    {'g', "scan", Command::Scan, 2},
    {'G', "vfo_op", Command::VfoOp, 1},
    {0, "chk_vfo", Command::ChkVfo, 0},
    {0, "dump_state", Command::DumpState, 0},
    {0, "get_powerstat", Command::GetPowerstat, 0},
    {'q', "", Command::Quit, 0},
}};

const CommandName* FindCommand(QByteArrayView word) {
  if (word == "Q") word = "q";
  for (const CommandName& c : kCommands) {
    if (word.size() == 1 && c.shortName != 0 && word.front() == c.shortName) return &c;
    if (word.size() > 1 && word.front() == '\\' && !c.longName.isEmpty() &&
        word.sliced(1) == c.longName) {
      return &c;
    }
  }
  return nullptr;
}

// At most this many words are kept; a line with more has too many arguments for any command.
constexpr std::size_t kMaxWords = 4;

struct Words {
  std::array<QByteArrayView, kMaxWords> word{};
  std::size_t count = 0;
  bool tooMany = false;
};

Words Split(QByteArrayView line) {
  Words words;
  qsizetype i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    const qsizetype begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (words.count == kMaxWords) {
      words.tooMany = true;
      break;
    }
    words.word[words.count++] = line.sliced(begin, i - begin);
  }
  return words;
}

bool IsPrintableAscii(QByteArrayView line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u < 0x7f);
  });
}

bool ReadNumber(QByteArrayView word, double* value) {
  bool ok = false;
  *value = QByteArray(word.data(), word.size()).toDouble(&ok);
  return ok && std::isfinite(*value);
}

QByteArray Rprt(int code) { return "RPRT " + QByteArray::number(code) + '\n'; }

// The \dump_state answer in the layout of Debian 12's rigctld: protocol version 1, the
// receiver's one range (no transmit range), its 1 kHz resolution, no filters, RIT, XIT, preamp
// or attenuator, the STRENGTH and SQL levels; then, for a client that asked \chk_vfo, the
// key=value part with the UP and DOWN operations and no VFO switching.
QByteArray DumpState(bool withKeys) {
  // hamlib's bit values: RIG_LEVEL_SQL, RIG_LEVEL_STRENGTH, RIG_OP_UP | RIG_OP_DOWN, RIG_VFO_A.
  constexpr unsigned long long kLevelSql = 1ULL << 5;
  constexpr unsigned long long kLevelStrength = 1ULL << 30;
  constexpr unsigned kOpsUpDown = (1U << 5) | (1U << 6);
  QByteArray text;
  text += "1\n"                 // protocol version
          "2\n"                 // model: a rig on the network
          "0\n";                // ITU region
  text += "0.000000 " + QByteArray::number(double(kReceiverMaxKHz) * 1000.0, 'f', 6) +
          " 0x0 -1 -1 0x1 0x0\n"
          "0 0 0 0 0 0 0\n"     // end of the receive ranges
          "0 0 0 0 0 0 0\n"     // no transmit range
          "0x0 1000\n"
          "0 0\n"               // end of the tuning steps
          "0 0\n"               // no filters
          "0\n0\n0\n0\n"        // max RIT, max XIT, max IF shift, announces
          "\n\n"                // no preamp, no attenuator
          "0x0\n0x0\n";         // functions to get, to set
  text += "0x" + QByteArray::number(kLevelSql | kLevelStrength, 16) + '\n';
  text += "0x" + QByteArray::number(kLevelSql, 16) + '\n';
  text += "0x0\n0x0\n";         // parameters to get, to set
  if (withKeys) {
    text += "vfo_ops=0x" + QByteArray::number(kOpsUpDown, 16) + '\n';
    text += "ptt_type=0x0\n"
            "targetable_vfo=0x0\n"
            "has_set_vfo=0\n"
            "has_get_vfo=0\n"
            "has_set_freq=1\n"
            "has_get_freq=1\n"
            "has_set_conf=0\n"
            "has_get_conf=0\n"
            "has_power2mW=0\n"
            "has_mW2power=0\n"
            "timeout=0\n"
            "rig_model=2\n"
            "rigctld_version=Velmora\n"
            "done\n";
  }
  return text;
}

}  // namespace

int StrengthDb(std::int32_t peak, std::int32_t holdLevel) noexcept {
  if (peak <= 0) return kWeakestDb;
  const double ratio = double(peak) / double(std::max<std::int32_t>(holdLevel, 1));
  const long db = std::lround(20.0 * std::log10(ratio));
  return static_cast<int>(std::max<long>(db, kWeakestDb));
}

RigctlReply RigctlSession::Answer(QByteArrayView line) {
  if (!line.isEmpty() && line.back() == '\r') line.chop(1);
  if (!IsPrintableAscii(line)) return {Rprt(kRigInvalid)};
  const Words words = Split(line);
  if (words.count == 0) return {};

  QByteArrayView name = words.word[0];
  const bool extended = name.front() == '+';
  if (extended) name = name.sliced(1);
  if (name.isEmpty()) return {Rprt(kRigInvalid)};
  const CommandName* command = FindCommand(name);
  if (command == nullptr) return {Rprt(kRigNotAvailable)};

  const std::size_t argc = words.count - 1;
  const QByteArrayView* argv = words.word.data() + 1;

  // The extended answer starts with the command's name and the arguments as given.
  QByteArray text;
  if (extended && command->command != Command::Quit && command->command != Command::ChkVfo) {
    text += command->longName.toByteArray() + ':';
    for (std::size_t i = 0; i < argc; ++i) text += ' ' + argv[i].toByteArray();
    text += '\n';
  }
  auto finish = [&](int code) { return RigctlReply{text + Rprt(code)}; };
  // A get command's value: alone in the plain form, labelled (if it has a label) and followed
  // by RPRT 0 in the extended one.
  auto value = [&](QByteArrayView label, const QByteArray& v) {
    if (!extended) return RigctlReply{v + '\n'};
    if (!label.isEmpty()) text += label.toByteArray() + ": ";
    text += v + '\n';
    return finish(kRigOk);
  };

  if (words.tooMany || argc != std::size_t(command->arguments)) return finish(kRigInvalid);

  switch (command->command) {
    case Command::SetFreq: {
      double hz = 0;
      if (!ReadNumber(argv[0], &hz) || hz < 0) return finish(kRigInvalid);
      const double kHz = std::floor(hz / 1000.0 + 0.5);
      if (kHz > kReceiverMaxKHz) return finish(kRigInvalid);
      return finish(m_target.TuneTo(static_cast<std::int32_t>(kHz)) ? kRigOk : kRigInvalid);
    }
    case Command::GetFreq:
      return value("Frequency", QByteArray::number(qint64(m_target.FrequencyKHz()) * 1000));
    case Command::GetLevel:
      if (argv[0] == "STRENGTH") {
        return value({}, QByteArray::number(StrengthDb(m_target.NewestPeak(), m_target.HoldLevel())));
      }
      if (argv[0] == "SQL") return value({}, QByteArray::number(m_target.HoldLevel() / kFullScale, 'f', 6));
      return finish(kRigNotAvailable);
    case Command::SetLevel: {
      if (argv[0] != "SQL") return finish(kRigNotAvailable);
      double fraction = 0;
      if (!ReadNumber(argv[1], &fraction) || fraction < 0 || fraction > 1) return finish(kRigInvalid);
      const long level = std::min<long>(std::lround(fraction * kFullScale), kMaxHoldLevel);
      m_target.SetHoldLevel(static_cast<std::int32_t>(level));
      return finish(kRigOk);
    }
    case Command::Scan: {
      bool ok = false;
      QByteArray(argv[1].data(), argv[1].size()).toInt(&ok);  // the channel; Velmora has no use for it
      if (!ok) return finish(kRigInvalid);
      if (argv[0] == "VFO") return finish(m_target.StartSearchUp() ? kRigOk : kRigNotAvailable);
      if (argv[0] == "MEM") return finish(m_target.StartListSearch() ? kRigOk : kRigNotAvailable);
      if (argv[0] == "STOP") {
        m_target.StopSearch();
        return finish(kRigOk);
      }
      return finish(kRigNotAvailable);
    }
    case Command::VfoOp:
      if (argv[0] == "UP") {
        m_target.TuneStepUp();
        return finish(kRigOk);
      }
      if (argv[0] == "DOWN") {
        m_target.TuneStepDown();
        return finish(kRigOk);
      }
      return finish(kRigNotAvailable);
    case Command::ChkVfo:
      // hamlib's server answers this one without a header or RPRT even in the extended form.
      m_vfoChecked = true;
      return {extended ? QByteArray("ChkVFO: 0\n") : QByteArray("0\n")};
    case Command::DumpState:
      return value({}, DumpState(m_vfoChecked).chopped(1));
    case Command::GetPowerstat:
      return value("Power Status", "1");
    case Command::Quit:
      return {Rprt(kRigOk), true};
    case Command::Unknown:
      break;
  }
  return {Rprt(kRigNotAvailable)};
}

}  // namespace velmora
