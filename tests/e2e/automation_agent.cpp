// SPDX-License-Identifier: GPL-3.0-or-later
// An automation agent for end-to-end tests, preloaded into the real program (LD_PRELOAD): when
// VELMORA_AGENT_SOCKET names a socket path, it serves a QLocalServer there from the program's
// GUI thread and drives the widgets as a user would, found by objectName().
//
// Line protocol, one request per line, one reply line each ("ok[ <value>]" or "error <why>"):
//   click NAME            left click on the widget's centre
//   key NAME|- KEY        a key press and release (Qt key names: Return, Escape, Tab, A, ...);
//                         "-" sends it to the widget with the keyboard focus
//   type NAME TEXT        types TEXT into the widget, key by key
//   settext NAME TEXT     as a user replacing a field: click into it, select all, type TEXT
//   text NAME             the widget's text (edit, label, button) or a progress bar's value
//   focus                 the objectName of the widget with the keyboard focus
//   visible NAME          "ok 1" when the widget exists and is visible, else "ok 0"
//   trigger NAME          triggers the action (a context-menu item) of that objectName; later
//                         requests are served while a window it opens runs modally
//   grab NAME PATH        saves a picture of the widget as it is drawn now to PATH (PNG)
//   spoken NAME           what a screen reader says the widget is: its accessible name
//                         (QAccessible), and its description after " | " when it has one
//   enabled NAME          "ok 1" when the widget takes input, else "ok 0"
//   tooltip NAME          the widget's tooltip
//   rows NAME             the cells of an item view's model as shown: cells joined by tabs,
//                         rows by " ; "
// Clicks and keys are carried out right after the reply is sent, on the GUI thread, so a
// handler that opens a modal window cannot hold up the reply; the next request is handled
// only after they are done.
//
// Once main() has returned, as the process's library destructors run, the agent writes the
// names of the threads still running beside the exiting one into "<socket path>.threads", one
// per line. A program that ends with _exit runs no destructors and leaves no such file.
#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QTableView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QWidget* FindWidget(const QString& name) {
  QWidget* fallback = nullptr;
  const QWidgetList widgets = QApplication::allWidgets();
  for (QWidget* widget : widgets) {
    if (widget->objectName() != name) continue;
    if (widget->isVisible()) return widget;
    fallback = widget;
  }
  return fallback;
}

QAction* FindAction(const QString& name) {
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    if (auto* action = window->findChild<QAction*>(name)) return action;
  }
  return nullptr;
}

QString WidgetText(QWidget* widget) {
  if (auto* box = qobject_cast<QAbstractSpinBox*>(widget)) return box->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) return QString::number(bar->value());
  return widget->windowTitle();
}

// The shown columns' cells, as a user sees them.
QString RowsText(const QTableView& view) {
  const QAbstractItemModel& model = *view.model();
  QStringList rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
      if (!view.isColumnHidden(column)) cells << model.index(row, column).data().toString();
    rows << cells.join(QLatin1Char('\t'));
  }
  return rows.join(QStringLiteral(" ; "));
}

class Agent : public QObject {
 public:
  explicit Agent(const QString& path) {
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path)) {
      qWarning("automation agent: cannot listen on %s: %s", qPrintable(path),
               qPrintable(m_server.errorString()));
      return;
    }
    QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] { Accept(); });
  }

 private:
  void Accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Serve(socket); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void Serve(QLocalSocket* socket) {
    while (!m_busy && socket->canReadLine()) {
      const QString line = QString::fromUtf8(socket->readLine()).trimmed();
      QString action;
      const QString reply = Handle(line, action);
      socket->write(reply.toUtf8() + '\n');
      socket->flush();
      if (action == QLatin1String("trigger")) {
        // A menu item may open a modal window whose own event loop runs until it closes: the
        // requests that drive that window are served meanwhile.
        QTimer::singleShot(0, this, [line] { Perform(line); });
        continue;
      }
      if (!action.isEmpty()) {
        // Carried out from the event loop, after the reply has left.
        m_busy = true;
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(0, this, [this, line, guard] {
          Perform(line);
          m_busy = false;
          if (guard) Serve(guard);
        });
        return;
      }
    }
  }

  // The reply to a request; `action` is set when the request still has to be carried out.
  QString Handle(const QString& line, QString& action) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("error empty request");
    const QString& verb = words[0];
    if (verb == QLatin1String("focus")) {
      QWidget* focus = QApplication::focusWidget();
      return QStringLiteral("ok ") + (focus ? focus->objectName() : QString());
    }
    if (words.size() < 2) return QStringLiteral("error ") + verb + QStringLiteral(" needs a widget");
    if (verb == QLatin1String("trigger")) {
      if (FindAction(words[1]) == nullptr) return QStringLiteral("error no action ") + words[1];
      action = verb;
      return QStringLiteral("ok");
    }
    const bool anyWidget = words[1] == QLatin1String("-");
    QWidget* widget = anyWidget ? nullptr : FindWidget(words[1]);
    if (verb == QLatin1String("visible"))
      return widget && widget->isVisible() ? QStringLiteral("ok 1") : QStringLiteral("ok 0");
    if (!anyWidget && widget == nullptr) return QStringLiteral("error no widget ") + words[1];
    if (verb == QLatin1String("grab")) {
      if (widget == nullptr || words.size() != 3) return QStringLiteral("error grab needs a widget and a path");
      return widget->grab().save(words[2], "PNG") ? QStringLiteral("ok")
                                                  : QStringLiteral("error cannot save ") + words[2];
    }
    if (verb == QLatin1String("rows")) {
      auto* view = qobject_cast<QTableView*>(widget);
      if (view == nullptr || view->model() == nullptr)
        return QStringLiteral("error rows needs a table view");
      return QStringLiteral("ok ") + RowsText(*view);
    }
    if (verb == QLatin1String("spoken")) {
      QAccessibleInterface* spoken = widget == nullptr ? nullptr : QAccessible::queryAccessibleInterface(widget);
      if (spoken == nullptr) return QStringLiteral("error spoken needs a widget a screen reader sees");
      const QString description = spoken->text(QAccessible::Description);
      return QStringLiteral("ok ") + spoken->text(QAccessible::Name) +
             (description.isEmpty() ? QString() : QStringLiteral(" | ") + description);
    }
    if (verb == QLatin1String("enabled")) {
      if (widget == nullptr) return QStringLiteral("error enabled needs a widget");
      return widget->isEnabled() ? QStringLiteral("ok 1") : QStringLiteral("ok 0");
    }
    if (verb == QLatin1String("tooltip")) {
      if (widget == nullptr) return QStringLiteral("error tooltip needs a widget");
      return QStringLiteral("ok ") + widget->toolTip();
    }
    if (verb == QLatin1String("text")) {
      if (widget == nullptr) return QStringLiteral("error text needs a widget");
      return QStringLiteral("ok ") + WidgetText(widget);
    }
    if (verb == QLatin1String("click")) {
      if (widget == nullptr) return QStringLiteral("error click needs a widget");
    } else if (verb == QLatin1String("key")) {
      if (words.size() != 3 || QKeySequence::fromString(words[2]).isEmpty())
        return QStringLiteral("error key needs one key name");
    } else if (verb == QLatin1String("type") || verb == QLatin1String("settext")) {
      if (widget == nullptr) return QStringLiteral("error ") + verb + QStringLiteral(" needs a widget");
    } else {
      return QStringLiteral("error unknown request ") + verb;
    }
    action = verb;
    return QStringLiteral("ok");
  }

  static void Perform(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString& verb = words[0];
    if (verb == QLatin1String("trigger")) {
      if (QAction* action = FindAction(words[1])) action->trigger();
      return;
    }
    QWidget* widget = words[1] == QLatin1String("-") ? QApplication::focusWidget() : FindWidget(words[1]);
    if (widget == nullptr) widget = QApplication::activeModalWidget();
    if (widget == nullptr) widget = QApplication::activeWindow();
    if (widget == nullptr) {
      // No window manager (a bare X server): the newest visible window stands for the active one.
      const QWidgetList windows = QApplication::topLevelWidgets();
      for (QWidget* window : windows) {
        if (window->isVisible()) widget = window;
      }
    }
    if (widget == nullptr) return;
    // Everything after the widget's name, spaces kept.
    const QString text = line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty);
    if (verb == QLatin1String("click")) {
      QTest::mouseClick(widget, Qt::LeftButton);
    } else if (verb == QLatin1String("key")) {
      const QKeyCombination key = QKeySequence::fromString(words[2])[0];
      QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    } else if (verb == QLatin1String("type")) {
      QTest::keyClicks(widget, text);
    } else if (verb == QLatin1String("settext")) {
      QTest::mouseClick(widget, Qt::LeftButton);
      QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
      if (text.isEmpty()) QTest::keyClick(widget, Qt::Key_Delete);
      else QTest::keyClicks(widget, text);
    }
  }

  QLocalServer m_server;
  bool m_busy = false;
};

bool g_agentStarted = false;  // in this process (LD_PRELOAD also reaches its children)

// Plain libc only: Qt may be gone by now.
__attribute__((destructor)) void ReportThreadsAfterMain() {
  const char* socket = std::getenv("VELMORA_AGENT_SOCKET");
  if (!g_agentStarted || socket == nullptr) return;
  std::FILE* out = std::fopen((std::string(socket) + ".threads").c_str(), "w");
  if (out == nullptr) return;
  const std::string self = std::to_string(::syscall(SYS_gettid));
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* task = ::readdir(tasks)) {
      const std::string id = task->d_name;
      if (id == "." || id == ".." || id == self) continue;
      char name[64] = {};
      if (std::FILE* comm = std::fopen(("/proc/self/task/" + id + "/comm").c_str(), "r")) {
        if (std::fgets(name, sizeof name, comm) == nullptr) name[0] = '\0';
        std::fclose(comm);
      }
      std::fputs(name, out);  // ends in a newline
    }
    ::closedir(tasks);
  }
  std::fclose(out);
}

void StartAgent() {
  const QByteArray path = qgetenv("VELMORA_AGENT_SOCKET");
  if (path.isEmpty()) return;
  g_agentStarted = true;
  // Lives as long as the application; Qt deletes it with its parent.
  auto* agent = new Agent(QString::fromLocal8Bit(path));
  agent->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAgent)
