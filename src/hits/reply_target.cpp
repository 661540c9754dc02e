// SPDX-License-Identifier: GPL-3.0-or-later
#include "hits/reply_target.h"

#include <QMetaObject>
#include <utility>

namespace velmora {

void ReplyLink::Post(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Queued calls of a deleted context are discarded by Qt; the lock keeps it from being deleted
  // while this one is queued.
  if (m_context != nullptr) QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
}

ReplyTarget::ReplyTarget() : m_link(std::make_shared<ReplyLink>()) { m_link->m_context = &m_context; }

ReplyTarget::~ReplyTarget() {
  std::lock_guard<std::mutex> lock(m_link->m_mutex);
  m_link->m_context = nullptr;
}

}  // namespace velmora
