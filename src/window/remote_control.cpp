// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/remote_control.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QStringList>

#include "options_window/search_options_dialog.h"
#include "search/field_number.h"
#include "window/level_bar.h"
#include "window/status_line.h"
#include "window/velmora_dialog.h"

namespace velmora {

// Serves a remote client by steering the search window as its buttons would, through the window's
// handlers or its session. Each command that changes something first asks AcceptsRemoteCommands()
// and does nothing when refused. The tuning and search commands end in AfterRemoteCommand(), which
// tells an open options window when its measurement was cut short. The server exists only from a
// successful Start() to the next Stop().
RemoteControl::RemoteControl(CVelmoraDlg& window) noexcept : m_window(window) {}

RemoteControl::~RemoteControl() { Stop(); }

bool RemoteControl::Start(const RigctlServerOptions& options, std::ostream& err) {
  if (m_server) return true;
  // The server stays local until it listens: a failed start leaves m_server null, so Running()
  // stays false and a later Start() can try again.
  auto server = std::make_unique<RigctlServer>(*this, options);
  QStringList notices;
  QString error;
  const bool started = server->Start(&notices, &error);
  for (const QString& notice : notices) err << notice.toStdString() << '\n';
  if (!started) {
    err << error.toStdString() << '\n';
    return false;
  }
  m_server = std::move(server);
  return true;
}

void RemoteControl::Stop() {
  if (!m_server) return;
  // The server tells us the count fell to 0 as it drops its clients.
  m_server->Stop();
  m_server.reset();
  // Clears the status line whatever the server reported; SetRemoteControlled() ignores a second
  // report of 0.
  RemoteClientsChanged(0);
}

quint16 RemoteControl::Port() const { return m_server ? m_server->Port() : 0; }

std::int32_t RemoteControl::FrequencyKHz() const {
  if (m_window.m_shownFrequency) return *m_window.m_shownFrequency;
  // Nothing tuned yet: the frequency a search or ">" would start from.
  return FieldToNumber(m_window.m_editCurrent->text().toStdU16String());
}

bool RemoteControl::TuneTo(std::int32_t kHz) {
  if (!m_window.AcceptsRemoteCommands()) return false;
  m_window.m_session.TuneTo(kHz);
  m_window.AfterRemoteCommand();
  return true;
}

// Read back from the bar, so it is the last level the bar took; QProgressBar ignores values
// outside its range.
std::int32_t RemoteControl::NewestPeak() const { return m_window.m_levelBar->value(); }

std::int32_t RemoteControl::HoldLevel() const { return m_window.m_session.Options().holdLevel; }

void RemoteControl::SetHoldLevel(std::int32_t level) {
  if (!m_window.AcceptsRemoteCommands()) return;
  // Changes one field of a full copy, so the other options stay as they are.
  SearchOptions options = m_window.m_session.Options();
  options.holdLevel = level;
  m_window.m_session.SetOptions(options);
  // The mark takes the level the session now holds, not the one the client sent.
  m_window.m_levelBar->SetHoldLevel(m_window.m_session.Options().holdLevel);
  m_window.m_optionsUnsaved = true;
}

bool RemoteControl::StartSearchUp() {
  if (!m_window.AcceptsRemoteCommands()) return false;
  m_window.OnSearchUp();
  m_window.AfterRemoteCommand();
  return true;
}

bool RemoteControl::StartListSearch() {
  if (!m_window.AcceptsRemoteCommands()) return false;
  // Only a list the search already goes through, and one that was read: the remote client
  // does not choose between the range and a list, the window's options do.
  const ChannelListStanding& list = m_window.m_session.ChannelList();
  if (!list.searched || !list.taken) return false;
  m_window.OnSearchUp();
  m_window.AfterRemoteCommand();
  return true;
}

void RemoteControl::StopSearch() {
  if (!m_window.AcceptsRemoteCommands()) return;
  m_window.OnStop();
  m_window.AfterRemoteCommand();
}

void RemoteControl::TuneStepUp() {
  if (!m_window.AcceptsRemoteCommands()) return;
  m_window.OnTuneUp();
  m_window.AfterRemoteCommand();
}

void RemoteControl::TuneStepDown() {
  if (!m_window.AcceptsRemoteCommands()) return;
  m_window.OnTuneDown();
  m_window.AfterRemoteCommand();
}

void RemoteControl::RemoteClientsChanged(int count) { m_window.m_statusLine->SetRemoteControlled(count > 0); }

}  // namespace velmora
