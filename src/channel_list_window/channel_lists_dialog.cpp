// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_list_window/channel_lists_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "session/channel_list_worker.h"

namespace velmora {
namespace {

// Lets the user edit several channel lists at once and leaves their files alone until OK. Each
// list is an entry in m_lists, read when it is first chosen; the table shows the current entry,
// and KeepTable copies it back before another is chosen or the changes are saved. New, rename and
// delete only alter the entries, and accept turns the difference between path and original into
// changes for the worker. The worker answers through callbacks. m_filling silences the widgets'
// signals while code fills them, and m_busy blocks the buttons during an import or a save.
enum Column { kOnColumn, kKHzColumn, kNameColumn, kGroupColumn, kPriorityColumn, kColumns };
// Where a row keeps its channel's fields of columns the table does not show: on its kHz item,
// so they move, sort and are removed with the row.
constexpr int kOtherFieldsRole = Qt::UserRole;

constexpr char kChirpFilter[] = "CHIRP CSV (*.csv)";

QString DefaultImportFrom(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QObject::tr("Import channels"), QDir::homePath(),
                                      QObject::tr("Channel lists (*.csv *.txt);;All files (*)"));
}

std::pair<QString, bool> DefaultExportTo(QWidget* parent) {
  QString filter;
  const QString to = QFileDialog::getSaveFileName(
      parent, QObject::tr("Export channels"), QDir::homePath(),
      QObject::tr("Channel list (*.csv)") + QStringLiteral(";;") + QObject::tr(kChirpFilter), &filter);
  // The file dialog reports the filter picked, not a format, so the choice is told by comparing
  // its translated text; the same tr call must build both.
  return {to, filter == QObject::tr(kChirpFilter)};
}

QString DefaultListName(QWidget* parent, const QString& title, const QString& name) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, QObject::tr("&Name of the list:"), QLineEdit::Normal, name, &ok);
  return ok ? text : QString();
}

QString Channels(qsizetype count) {
  return count == 1 ? QObject::tr("1 channel") : QObject::tr("%1 channels").arg(count);
}

}  // namespace

CChannelListsDlg::CChannelListsDlg(ChannelListWorker& files, const QString& programFileName, const QString& shownList,
                                   Questions questions, QWidget* parent)
    : QDialog(parent), m_files(files), m_questions(std::move(questions)), m_shownList(shownList) {
  if (!m_questions.importFrom) m_questions.importFrom = DefaultImportFrom;
  if (!m_questions.exportTo) m_questions.exportTo = DefaultExportTo;
  if (!m_questions.listName) m_questions.listName = DefaultListName;
  setObjectName(QStringLiteral("IDD_CHANNEL_LISTS"));
  setWindowTitle(tr("Channel lists"));
  setModal(true);
  BuildLayout();
  Say(tr("Reading the channels folder..."));
  UpdateButtons();
  // The answer can come after the dialog is gone; the QPointer is null then and the answer is
  // dropped. The same guard stands in every callback handed to m_files.
  QPointer<CChannelListsDlg> self(this);
  m_files.MakeFolder(programFileName, [self](const QString& folder, const std::optional<QString>& trouble) {
    if (self) self->OnFolder(folder, trouble.value_or(QString()));
  });
}

QPushButton* CChannelListsDlg::AddButton(const QString& text, const char* name, const QString& tip,
                                         void (CChannelListsDlg::*handler)()) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  // A push button in a dialog would otherwise become the default when focused, and Enter would
  // press it instead of OK.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, handler);
  return button;
}

void CChannelListsDlg::BuildLayout() {
  auto* layout = new QVBoxLayout(this);

  auto* listRow = new QHBoxLayout;
  auto* listLabel = new QLabel(tr("&List:"), this);
  m_chooser = new QComboBox(this);
  m_chooser->setObjectName(QStringLiteral("IDC_LIST_CHOICE"));
  m_chooser->setAccessibleName(tr("List"));
  m_chooser->setMinimumContentsLength(24);
  listLabel->setBuddy(m_chooser);
  connect(m_chooser, &QComboBox::currentIndexChanged, this, &CChannelListsDlg::OnChooserChanged);
  m_newList = AddButton(tr("&New..."), "IDC_NEW_LIST", tr("A new, empty list in the channels folder"),
                        &CChannelListsDlg::OnNewList);
  m_renameList = AddButton(tr("&Rename..."), "IDC_RENAME_LIST", tr("Give the chosen list another name"),
                           &CChannelListsDlg::OnRenameList);
  m_deleteList = AddButton(tr("&Delete list"), "IDC_DELETE_LIST", tr("Delete the chosen list's file when you press OK"),
                           &CChannelListsDlg::OnDeleteList);
  listRow->addWidget(listLabel);
  listRow->addWidget(m_chooser, 1);
  listRow->addWidget(m_newList);
  listRow->addWidget(m_renameList);
  listRow->addWidget(m_deleteList);
  layout->addLayout(listRow);

  auto* tableLabel = new QLabel(tr("&Channels:"), this);
  m_table = new QTableWidget(0, kColumns, this);
  m_table->setObjectName(QStringLiteral("IDC_CHANNEL_TABLE"));
  m_table->setAccessibleName(tr("Channels"));
  m_table->setHorizontalHeaderLabels({tr("On"), tr("kHz"), tr("Name"), tr("Group"), tr("Priority")});
  m_table->horizontalHeaderItem(kPriorityColumn)
      ->setToolTip(tr("The channel a running search looks in on every few seconds; one a list"));
  m_table->horizontalHeader()->setSectionResizeMode(kGroupColumn, QHeaderView::Stretch);
  m_table->verticalHeader()->setVisible(true);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
  // Tab goes on to the buttons; the arrows move between cells.
  m_table->setTabKeyNavigation(false);
  tableLabel->setBuddy(m_table);
  connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // While m_filling is set the change comes from code, and counting it as an edit would mark a
    // list as edited merely for being shown.
    if (m_filling) return;
    if (item->column() == kPriorityColumn) OnPriorityChanged(item);
    Edited();
  });
  connect(m_table, &QTableWidget::currentCellChanged, this, &CChannelListsDlg::UpdateButtons);
  layout->addWidget(tableLabel);

  auto* middle = new QHBoxLayout;
  middle->addWidget(m_table, 1);
  auto* actions = new QVBoxLayout;
  // UpdateButtons and the key handlers find these buttons by position: 0 add, 1 remove, 2 up, 3
  // down, 4 sort, 5 import, 6 export. A button put in between shifts those numbers; the hits
  // button is appended behind them.
  m_tableButtons = {
      AddButton(tr("&Add"), "IDC_ADD_CHANNEL", tr("A new channel after the current one (Insert)"), &CChannelListsDlg::OnAdd),
      AddButton(tr("Re&move"), "IDC_REMOVE_CHANNEL", tr("Remove the selected channels (Delete)"), &CChannelListsDlg::OnRemove),
      AddButton(tr("Move &up"), "IDC_MOVE_UP", tr("Move the current channel up (Ctrl+Up)"), &CChannelListsDlg::OnMoveUp),
      AddButton(tr("Move do&wn"), "IDC_MOVE_DOWN", tr("Move the current channel down (Ctrl+Down)"),
                &CChannelListsDlg::OnMoveDown),
      AddButton(tr("&Sort by frequency"), "IDC_SORT_CHANNELS", tr("Put the channels in order of their kHz"),
                &CChannelListsDlg::OnSort),
      AddButton(tr("&Import..."), "IDC_IMPORT_CHANNELS",
                tr("Add the channels of gqrx bookmarks, a CHIRP CSV or a plain list of frequencies"),
                &CChannelListsDlg::OnImport),
      AddButton(tr("E&xport..."), "IDC_EXPORT_CHANNELS", tr("Write the table's channels to another file"),
                &CChannelListsDlg::OnExport)};
  m_addOffered = AddButton(tr("Add the &hits"), "IDC_ADD_HITS",
                           tr("Add the hits' frequencies the list does not hold yet, in the group \"hits\""),
                           &CChannelListsDlg::OnAddOffered);
  m_addOffered->hide();
  m_tableButtons.append(m_addOffered);
  for (QPushButton* button : m_tableButtons) actions->addWidget(button);
  actions->addStretch(1);
  middle->addLayout(actions);
  layout->addLayout(middle, 1);

  const auto key = [this](const QKeySequence& sequence, void (CChannelListsDlg::*handler)()) {
    auto* shortcut = new QShortcut(sequence, m_table);
    // The keys work only while the table itself has the focus, so Delete in a cell being typed
    // still deletes a character.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, handler);
  };
  key(QKeySequence(Qt::Key_Insert), &CChannelListsDlg::OnAdd);
  key(QKeySequence(Qt::Key_Delete), &CChannelListsDlg::OnRemove);
  key(QKeySequence(Qt::CTRL | Qt::Key_Up), &CChannelListsDlg::OnMoveUp);
  key(QKeySequence(Qt::CTRL | Qt::Key_Down), &CChannelListsDlg::OnMoveDown);

  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("IDC_LIST_STATUS"));
  m_status->setAccessibleName(tr("Channel lists status"));
  m_status->setWordWrap(true);
  m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_status->setTextFormat(Qt::PlainText);
  layout->addWidget(m_status);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  m_ok->setObjectName(QStringLiteral("IDOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CChannelListsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CChannelListsDlg::reject);
  layout->addWidget(buttons);
  resize(640, 420);
}

void CChannelListsDlg::Say(const QString& text) { m_status->setText(text); }

// A list in the channels folder goes by its file name without the last extension, so a.b.csv shows
// as a.b; one elsewhere shows its whole path, which keeps it apart from a namesake in the folder.
QString CChannelListsDlg::NameOf(const ListEntry& entry) const {
  const QFileInfo info(entry.path);
  if (!m_folder.isEmpty() && QDir(info.absolutePath()) == QDir(m_folder)) return info.completeBaseName();
  return QDir::toNativeSeparators(entry.path);
}

void CChannelListsDlg::OnFolder(const QString& folder, const QString& trouble) {
  m_folder = trouble.isEmpty() ? folder : QString();
  if (!trouble.isEmpty()) Say(trouble);
  // Without a folder there is nothing to list, but OnLists still has to run: it adds the list in
  // m_shownList and ends the busy state.
  if (m_folder.isEmpty()) {
    OnLists({});
    return;
  }
  QPointer<CChannelListsDlg> self(this);
  m_files.ListFolder(m_folder, [self](const QStringList& paths) {
    if (self) self->OnLists(paths);
  });
}

// Adds the folder's lists and, if it is not among them, the one in m_shownList, which may lie
// elsewhere. That one is chosen first; when m_shownList is empty the first of the folder is, and
// -1 stands for no list.
void CChannelListsDlg::OnLists(const QStringList& paths) {
  for (const QString& path : paths) m_lists.push_back(ListEntry::OnDisk(path));
  const QString shown = m_shownList.isEmpty() ? QString() : QFileInfo(m_shownList).absoluteFilePath();
  int first = m_lists.empty() ? -1 : 0;
  if (!shown.isEmpty()) {
    const auto found = std::find_if(m_lists.begin(), m_lists.end(), [&shown](const ListEntry& entry) {
      return QFileInfo(entry.path).absoluteFilePath() == shown;
    });
    if (found == m_lists.end()) {
      m_lists.push_back(ListEntry::OnDisk(m_shownList));
      first = static_cast<int>(m_lists.size()) - 1;
    } else {
      first = static_cast<int>(found - m_lists.begin());
    }
  }
  m_busy = false;
  if (m_folder.isEmpty() && m_lists.empty()) return UpdateButtons();
  if (m_lists.empty()) Say(tr("There is no list in %1 yet: New... makes one.").arg(QDir::toNativeSeparators(m_folder)));
  else Say(QString());
  m_filling = true;
  for (const ListEntry& entry : m_lists) m_chooser->addItem(NameOf(entry));
  m_filling = false;
  Choose(first);
}

// Makes an entry current and shows it. A first choice starts the reading and shows an empty table
// until OnRead fills it. The chooser leaves deleted entries out, so its index differs from the
// entry's: with entries 0, 1 (deleted) and 2, entry 2 has index 1. The table is overwritten here,
// so a caller that leaves a list to be kept must call KeepTable first.
void CChannelListsDlg::Choose(int entry) {
  m_current = entry;
  int index = -1;
  for (int i = 0; i <= entry && i < static_cast<int>(m_lists.size()); ++i)
    if (!m_lists[i].deleted) ++index;
  m_filling = true;
  m_chooser->setCurrentIndex(entry < 0 ? -1 : index);
  m_filling = false;
  if (entry >= 0 && !m_lists[entry].loaded) {
    ListEntry& list = m_lists[entry];
    Say(tr("Reading %1...").arg(NameOf(list)));
    const QString path = list.path;
    QPointer<CChannelListsDlg> self(this);
    m_files.Read(path, [self, entry, path](const ChannelListReading& reading) {
      if (!self) return;
      // Only a list in the program's own format, read without a skipped line, may be written back;
      // a file with one unreadable line is shown but stays fixed.
      const bool whole = reading.taken && reading.skippedLines == 0 && reading.format == ChannelListFormat::Own;
      self->OnRead(entry, path, reading.taken, whole, reading.channels, reading.messages.join(QLatin1Char('\n')));
    });
  }
  ShowEntry();
}

// Takes a reading for the entry it was asked for, which need not be the current one by now.
// Entries are only appended or marked as deleted, so the index still points to the same list; a
// list chosen twice before its first answer gets a second reading, which is dropped because it is
// loaded by then.
void CChannelListsDlg::OnRead(int entry, const QString& path, bool taken, bool whole, const QList<Channel>& channels,
                              const QString& why) {
  if (entry >= static_cast<int>(m_lists.size()) || m_lists[entry].path != path || m_lists[entry].loaded) return;
  ListEntry& list = m_lists[entry];
  list.loaded = true;
  list.editable = whole;
  list.channels = channels;
  if (!taken)
    list.trouble = why;
  else if (!whole)
    list.trouble = tr("This list cannot be changed here: writing it back would lose what could not be read. "
                      "Make a new list and import this one into it to take what can be read.") +
                   (why.isEmpty() ? QString() : QStringLiteral("\n") + why);
  if (entry == m_current) {
    ShowEntry();
    Say(list.trouble.isEmpty() ? why : list.trouble);
  }
}

// Refills the table from the entry, dropping whatever was typed there; an entry not yet loaded
// shows as an empty table. It can also replace the status text, so callers say their own message
// after it.
void CChannelListsDlg::ShowEntry() {
  const bool shown = m_current >= 0 && m_lists[m_current].loaded;
  FillTable(shown ? m_lists[m_current].channels : QList<Channel>());
  if (shown && m_lists[m_current].editable) Say(QString());
  if (shown && !m_lists[m_current].trouble.isEmpty()) Say(m_lists[m_current].trouble);
  UpdateButtons();
}

void CChannelListsDlg::FillTable(const QList<Channel>& channels) {
  m_filling = true;
  m_table->setRowCount(0);
  for (const Channel& channel : channels)
    InsertRow(m_table->rowCount(),
              Row{channel.enabled, QString::number(channel.frequencyKHz), channel.name, channel.group, channel.priority,
                  channel.otherFields});
  m_filling = false;
  if (!channels.isEmpty()) m_table->setCurrentCell(0, kKHzColumn);
}

// Reads a row back as typed, without checking the kHz, so that a row can be moved while its number
// is still wrong. A missing on item counts as on, a missing priority item as no mark.
CChannelListsDlg::Row CChannelListsDlg::RowAt(int row) const {
  const auto text = [this, row](int column) {
    const QTableWidgetItem* item = m_table->item(row, column);
    return item == nullptr ? QString() : item->text();
  };
  const QTableWidgetItem* on = m_table->item(row, kOnColumn);
  const QTableWidgetItem* priority = m_table->item(row, kPriorityColumn);
  const QTableWidgetItem* kHz = m_table->item(row, kKHzColumn);
  return Row{on == nullptr || on->checkState() == Qt::Checked, text(kKHzColumn), text(kNameColumn), text(kGroupColumn),
             priority != nullptr && priority->checkState() == Qt::Checked,
             kHz == nullptr ? QList<OtherField>() : kHz->data(kOtherFieldsRole).value<QList<OtherField>>()};
}

// Replaces every cell of a row with new items; the table owns them and deletes the ones they take
// the place of, so item pointers from before are dead. In a list that cannot be edited the boxes
// and texts are fixed but can still be selected.
void CChannelListsDlg::SetRow(int row, const Row& cells) {
  const bool editable = m_current >= 0 && m_lists[m_current].editable;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags);
  auto* on = new QTableWidgetItem;
  on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
  on->setCheckState(cells.enabled ? Qt::Checked : Qt::Unchecked);
  on->setData(Qt::AccessibleTextRole, cells.enabled ? tr("on") : tr("off"));
  m_table->setItem(row, kOnColumn, on);
  auto* priority = new QTableWidgetItem;
  priority->setFlags(on->flags());
  priority->setCheckState(cells.priority ? Qt::Checked : Qt::Unchecked);
  priority->setData(Qt::AccessibleTextRole, PriorityText(cells.priority));
  m_table->setItem(row, kPriorityColumn, priority);
  const QString texts[] = {cells.kHz, cells.name, cells.group};
  // kHz, name and group are neighbouring columns: column - kKHzColumn gives 0, 1 and 2 for them,
  // so another order of the columns has to change this array too.
  for (int column = kKHzColumn; column <= kGroupColumn; ++column) {
    auto* item = new QTableWidgetItem(texts[column - kKHzColumn]);
    item->setFlags(flags);
    if (column == kKHzColumn) item->setData(kOtherFieldsRole, QVariant::fromValue(cells.otherFields));
    m_table->setItem(row, column, item);
  }
}

void CChannelListsDlg::InsertRow(int row, const Row& cells) {
  m_table->insertRow(row);
  SetRow(row, cells);
}

// Turns the table into channels, or stops at the first row whose kHz is not a whole number, says
// why and puts the cursor there. " 7200 " passes after trimming; "7200.5" and an empty cell do
// not. Callers must give up on nullopt, with the table still as it was typed.
std::optional<QList<Channel>> CChannelListsDlg::TableChannels() {
  QList<Channel> channels;
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const Row cells = RowAt(row);
    bool ok = false;
    const int kHz = cells.kHz.trimmed().toInt(&ok);
    if (!ok) {
      Say(cells.kHz.trimmed().isEmpty()
              ? tr("Row %1 has no frequency: type its kHz, or remove the row.").arg(row + 1)
              : tr("Row %1: \"%2\" is not a whole number of kHz.").arg(row + 1).arg(cells.kHz.trimmed()));
      m_table->setCurrentCell(row, kKHzColumn);
      m_table->setFocus();
      return std::nullopt;
    }
    channels.append(Channel{kHz, cells.name, cells.enabled, cells.group, cells.priority, cells.otherFields});
  }
  return channels;
}

// True means the table may be replaced: its content is stored, or there was nothing to store
// because no list is chosen, it is still being read or it cannot be edited. Copying the empty
// table of a list still being read would wipe its channels.
bool CChannelListsDlg::KeepTable() {
  if (m_current < 0 || !m_lists[m_current].loaded || !m_lists[m_current].editable) return true;
  const std::optional<QList<Channel>> channels = TableChannels();
  if (!channels) return false;
  m_lists[m_current].channels = *channels;
  return true;
}

void CChannelListsDlg::OnChooserChanged(int index) {
  if (m_filling || index < 0) return;
  int entry = -1;
  // Counts the lists not deleted until the chooser's index is reached: with entries 0, 1 (deleted)
  // and 2, index 1 is entry 2.
  for (int i = 0, shown = -1; i < static_cast<int>(m_lists.size()); ++i)
    if (!m_lists[i].deleted && ++shown == index) entry = i;
  if (entry == m_current) return;
  if (!KeepTable()) {
    // Stays on the list with the bad kHz, which is said, its table as it was typed.
    int shownIndex = -1;
    for (int i = 0; i <= m_current; ++i)
      if (!m_lists[i].deleted) ++shownIndex;
    m_filling = true;
    m_chooser->setCurrentIndex(shownIndex);
    m_filling = false;
    return;
  }
  Choose(entry);
}

QString CChannelListsDlg::PriorityText(bool priority) { return priority ? tr("priority") : tr("not priority"); }

void CChannelListsDlg::OnPriorityChanged(QTableWidgetItem* item) {
  const bool checked = item->checkState() == Qt::Checked;
  // setData and setCheckState report itemChanged again; without this the handler would call itself
  // for every mark it clears.
  m_filling = true;
  item->setData(Qt::AccessibleTextRole, PriorityText(checked));
  // One priority channel a list: checking one clears every other mark (also those of a file
  // that had several).
  if (checked) {
    for (int row = 0; row < m_table->rowCount(); ++row) {
      QTableWidgetItem* other = m_table->item(row, kPriorityColumn);
      if (other == nullptr || other == item || other->checkState() != Qt::Checked) continue;
      other->setCheckState(Qt::Unchecked);
      other->setData(Qt::AccessibleTextRole, PriorityText(false));
    }
  }
  m_filling = false;
}

void CChannelListsDlg::Edited() {
  if (m_current >= 0) m_lists[m_current].edited = true;
  UpdateButtons();
}

void CChannelListsDlg::UpdateButtons() {
  const bool chosen = !m_busy && m_current >= 0;
  const bool editable = chosen && m_lists[m_current].loaded && m_lists[m_current].editable;
  const int row = m_table->currentRow();
  const bool hasRow = editable && row >= 0;
  // A loaded list that cannot be edited keeps only Export, which is turned on again below.
  for (QPushButton* button : m_tableButtons) button->setEnabled(editable);
  m_tableButtons.at(1)->setEnabled(hasRow);
  m_tableButtons.at(2)->setEnabled(hasRow && row > 0);
  m_tableButtons.at(3)->setEnabled(hasRow && row + 1 < m_table->rowCount());
  m_tableButtons.at(4)->setEnabled(editable && m_table->rowCount() > 1);
  m_tableButtons.at(6)->setEnabled(chosen && m_lists[m_current].loaded);
  m_newList->setEnabled(!m_busy && !m_folder.isEmpty());
  m_renameList->setEnabled(chosen);
  m_deleteList->setEnabled(chosen);
  m_chooser->setEnabled(!m_busy);
  m_ok->setEnabled(!m_busy);
}

void CChannelListsDlg::OnAdd() {
  // The Insert key comes here even when the button is disabled, so the button's state stands for
  // the checks on busy and editable.
  if (!m_tableButtons.at(0)->isEnabled()) return;
  const int row = m_table->currentRow() + 1;  // at the start of an empty table
  InsertRow(row, Row{});
  m_table->setCurrentCell(row, kKHzColumn);
  m_table->setFocus();
  m_table->editItem(m_table->item(row, kKHzColumn));
  Edited();
}

void CChannelListsDlg::OnRemove() {
  if (!m_tableButtons.at(1)->isEnabled()) return;
  QList<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.append(index.row());
  if (rows.isEmpty()) rows.append(m_table->currentRow());
  // From the bottom up, since removing a row shifts those below it. With rows 1 and 3 of five, 3
  // goes first, then 1; rows.back() is 1, the smallest, and of the three left row 1 becomes
  // current.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (const int row : rows) m_table->removeRow(row);
  if (m_table->rowCount() > 0) m_table->setCurrentCell(std::min(rows.back(), m_table->rowCount() - 1), kKHzColumn);
  Edited();
}

void CChannelListsDlg::MoveCurrent(int by) {
  const int row = m_table->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= m_table->rowCount()) return;
  const int column = m_table->currentColumn();
  // Copied before the writes, since the first SetRow overwrites this row. The swap goes through
  // Row and so takes the check marks and the other fields along.
  const Row moving = RowAt(row);
  m_filling = true;
  SetRow(row, RowAt(to));
  SetRow(to, moving);
  m_filling = false;
  m_table->setCurrentCell(to, column < 0 ? kKHzColumn : column);
  Edited();
}

void CChannelListsDlg::OnMoveUp() {
  if (m_tableButtons.at(2)->isEnabled()) MoveCurrent(-1);
}

void CChannelListsDlg::OnMoveDown() {
  if (m_tableButtons.at(3)->isEnabled()) MoveCurrent(1);
}

void CChannelListsDlg::OnSort() {
  std::optional<QList<Channel>> channels = TableChannels();
  if (!channels) return;
  // Stable, so channels on the same frequency keep the order the user gave them.
  std::stable_sort(channels->begin(), channels->end(),
                   [](const Channel& a, const Channel& b) { return a.frequencyKHz < b.frequencyKHz; });
  FillTable(*channels);
  Edited();
}

void CChannelListsDlg::OnImport() {
  const QString from = m_questions.importFrom(this);
  if (from.isEmpty()) return;
  Say(tr("Importing %1...").arg(QDir::toNativeSeparators(from)));
  // Busy until the answer, so that the list the channels are to go to cannot be switched, renamed
  // or deleted through the controls meanwhile.
  m_busy = true;
  UpdateButtons();
  const int entry = m_current;
  QPointer<CChannelListsDlg> self(this);
  m_files.Read(from, [self, entry, from](const ChannelListReading& reading) {
    if (!self) return;
    self->m_busy = false;
    if (!reading.taken || entry != self->m_current) {
      self->Say(reading.messages.join(QLatin1Char('\n')));
      self->UpdateButtons();
      return;
    }
    // The priority channel is this list's choice: an imported file's mark does not come along.
    for (const Channel& channel : reading.channels)
      self->InsertRow(self->m_table->rowCount(),
                      Row{channel.enabled, QString::number(channel.frequencyKHz), channel.name, channel.group, false});
    self->Edited();
    QString said = tr("%1 of %2 added.").arg(Channels(reading.channels.size()), QDir::toNativeSeparators(from));
    if (!reading.messages.isEmpty()) said += QLatin1Char('\n') + reading.messages.join(QLatin1Char('\n'));
    self->Say(said);
  });
}

void CChannelListsDlg::OnExport() {
  QList<Channel> channels;
  // An editable table may hold edits not yet copied to the entry, so it is read afresh; for a
  // fixed list the channels that could be read are the ones kept from the reading.
  if (m_lists[m_current].editable) {
    std::optional<QList<Channel>> table = TableChannels();
    if (!table) return;
    channels = *table;
  } else {
    channels = m_lists[m_current].channels;
  }
  const auto [to, chirp] = m_questions.exportTo(this);
  if (to.isEmpty()) return;
  Say(tr("Exporting to %1...").arg(QDir::toNativeSeparators(to)));
  QPointer<CChannelListsDlg> self(this);
  const qsizetype count = channels.size();
  m_files.Write(to, channels, chirp ? ChannelListFormat::Chirp : ChannelListFormat::Own,
                [self, to, count](const std::optional<QString>& trouble) {
                  if (!self) return;
                  self->Say(trouble ? *trouble
                                    : tr("%1 exported to %2.").arg(Channels(count), QDir::toNativeSeparators(to)));
                });
}

// Returns why a name cannot be used, or nullopt. The entry at except is the one being renamed,
// which may keep its own name; -1 compares with all. Both path and original count: a list renamed
// from a to b holds both names, since its file is still a.csv until OK.
std::optional<QString> CChannelListsDlg::CheckName(const QString& name, int except) const {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) || trimmed.contains(QLatin1Char('/')) ||
      trimmed.contains(QChar(0)))
    return tr("\"%1\" cannot be a list's name: it may not be empty, start with a dot or hold a /.").arg(trimmed);
  const QString path = QDir(m_folder).filePath(trimmed + QStringLiteral(".csv"));
  for (int i = 0; i < static_cast<int>(m_lists.size()); ++i) {
    if (i == except) continue;
    // A deleted list's file is only gone once OK removed it; its name stays taken until then.
    if (m_lists[i].path == path || m_lists[i].original == path) return tr("There is a list named %1 already.").arg(trimmed);
  }
  return std::nullopt;
}

void CChannelListsDlg::OnNewList() {
  if (m_folder.isEmpty() || !KeepTable()) return;
  const QString name = m_questions.listName(this, tr("New channel list"), QString()).trimmed();
  if (name.isEmpty()) return;
  if (const std::optional<QString> why = CheckName(name, -1)) return Say(*why);
  ListEntry entry;
  entry.path = QDir(m_folder).filePath(name + QStringLiteral(".csv"));
  // Marked as loaded so that Choose does not try to read a file that is not there; the empty
  // original tells accept to make it.
  entry.loaded = entry.editable = entry.edited = true;
  m_lists.push_back(entry);
  m_filling = true;
  m_chooser->addItem(NameOf(entry));
  m_filling = false;
  Choose(static_cast<int>(m_lists.size()) - 1);
  Say(tr("%1 is made when you press OK.").arg(name));
}

void CChannelListsDlg::OnRenameList() {
  if (m_current < 0) return;
  ListEntry& list = m_lists[m_current];
  const QString name = m_questions.listName(this, tr("Rename channel list"), QFileInfo(list.path).completeBaseName()).trimmed();
  if (name.isEmpty()) return;
  const QString folder = m_folder.isEmpty() ? QFileInfo(list.path).absolutePath() : QFileInfo(list.path).path();
  if (const std::optional<QString> why = CheckName(name, m_current)) return Say(*why);
  // Only path changes; original still names the file on disk, and accept renames because the two
  // differ.
  list.path = QDir(folder).filePath(name + QStringLiteral(".csv"));
  int index = m_chooser->currentIndex();
  m_filling = true;
  m_chooser->setItemText(index, NameOf(list));
  m_filling = false;
  Say(tr("The list is renamed when you press OK."));
}

void CChannelListsDlg::OnDeleteList() {
  if (m_current < 0) return;
  ListEntry& list = m_lists[m_current];
  // The entry stays in m_lists, marked: accept needs its original to delete the file, and the
  // indexes held by readings under way stay right.
  list.deleted = true;
  const QString name = NameOf(list);
  m_filling = true;
  m_chooser->removeItem(m_chooser->currentIndex());
  m_filling = false;
  int next = -1;
  // Picks the nearest remaining list before the deleted one, else the first after it. Of four
  // lists, deleting 2 gives 0, then 1, and 3 is passed over; deleting 0 gives 1.
  for (int i = 0; i < static_cast<int>(m_lists.size()); ++i)
    if (!m_lists[i].deleted && (next < 0 || i < m_current)) next = i;
  Choose(next);
  Say(list.original.isEmpty() ? tr("%1 is not made.").arg(name) : tr("%1 is deleted when you press OK.").arg(name));
}

void CChannelListsDlg::OfferFrequencies(const QList<int>& frequenciesKHz) {
  m_offered = frequenciesKHz;
  m_addOffered->setVisible(!m_offered.isEmpty());
  UpdateButtons();
}

void CChannelListsDlg::OnAddOffered() {
  if (!m_addOffered->isEnabled()) return;
  QSet<QString> held;
  for (int row = 0; row < m_table->rowCount(); ++row) held.insert(RowAt(row).kHz.trimmed());
  int added = 0;
  for (const int kHz : m_offered) {
    const QString text = QString::number(kHz);
    if (held.contains(text)) continue;
    // Inserted at once, so a frequency offered twice is added once. With 7200 in the list and
    // 7200, 7205, 7205 offered, added is 1 and there is 3 - 1 = 2.
    held.insert(text);
    InsertRow(m_table->rowCount(), Row{true, text, QString(), QStringLiteral("hits"), false});
    ++added;
  }
  if (added > 0) Edited();
  const qsizetype there = m_offered.size() - added;
  Say(there == 0 ? tr("%1 added.").arg(Channels(added))
                 : tr("%1 added; %2 of the hits' frequencies were in the list already.").arg(Channels(added)).arg(there));
}

void CChannelListsDlg::accept() {
  // Enter in a cell being typed ends that cell; a second Enter is OK.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus != m_table && m_table->isAncestorOf(focus)) {
    m_table->setFocus();  // the cell's editor loses the focus and hands its text to the table
    return;
  }
  // Stores the current table first: the changes below are built from the entries, and a bad kHz
  // must stop the save before anything is sent.
  if (m_busy || !KeepTable()) return;
  QList<ChannelListChange> changes;
  std::vector<int> entries;
  for (int i = 0; i < static_cast<int>(m_lists.size()); ++i) {
    const ListEntry& list = m_lists[i];
    ChannelListChange change;
    if (list.deleted) {
      if (list.original.isEmpty()) continue;
      change.from = list.original;
    } else if (list.original.isEmpty()) {
      change.to = list.path;
      change.write = true;
      change.channels = list.channels;
    } else if (list.path != list.original || list.edited) {
      change.from = list.original;
      change.to = list.path;
      change.write = list.edited && list.editable;
      change.channels = list.channels;
    } else {
      continue;
    }
    changes.append(change);
    // entries[i] names the list that changes[i] came from; skipped lists have no change, so the
    // positions differ from those in m_lists. OnSaved matches the troubles by the same position.
    entries.push_back(i);
  }
  if (changes.isEmpty()) return QDialog::accept();
  m_busy = true;
  UpdateButtons();
  Say(tr("Saving..."));
  QPointer<CChannelListsDlg> self(this);
  m_files.Apply(changes, [self, entries](const QStringList& troubles) {
    if (self) self->OnSaved(troubles, entries);
  });
}

// Takes the worker's answer, one text a change, where an empty or missing one counts as done.
// Entries that failed keep their original and edited mark, so the next OK tries them again and
// leaves out those already done; the dialog closes only when nothing failed.
void CChannelListsDlg::OnSaved(const QStringList& troubles, const std::vector<int>& entries) {
  m_busy = false;
  QStringList said;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ListEntry& list = m_lists[entries[i]];
    const QString trouble = static_cast<qsizetype>(i) < troubles.size() ? troubles.at(static_cast<qsizetype>(i)) : QString();
    if (!trouble.isEmpty()) {
      said.append(trouble);
      continue;
    }
    // Done: the entry now stands for what is on disk, so a second OK does not do it again.
    if (!list.original.isEmpty()) m_moved.emplace_back(list.original, list.deleted ? QString() : list.path);
    // Uses the old original and edited, so it must come before both are reset. It is true only
    // when content was written: a pure rename leaves it false.
    list.written = !list.deleted && (list.original.isEmpty() || (list.edited && list.editable));
    list.original = list.deleted ? QString() : list.path;
    list.edited = false;
    if (list.deleted) list.loaded = false;
  }
  if (said.isEmpty()) return QDialog::accept();
  Say(said.join(QLatin1Char('\n')));
  UpdateButtons();
}

// Where a file from before the save is now: the new path after a rename, an empty string after a
// deletion, the path as given when it was not touched. Both sides are made absolute, so a relative
// path matches too.
QString CChannelListsDlg::PathNow(const QString& path) const {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (const auto& [from, to] : m_moved)
    if (QFileInfo(from).absoluteFilePath() == absolute) return to;
  return path;
}

// Tells whether a list's content was written by OK, asked by its old or its new path, since
// PathNow leaves a path it does not know as it is.
bool CChannelListsDlg::Rewritten(const QString& path) const {
  const QString now = QFileInfo(PathNow(path)).absoluteFilePath();
  return std::any_of(m_lists.begin(), m_lists.end(), [&now](const ListEntry& entry) {
    return entry.written && QFileInfo(entry.path).absoluteFilePath() == now;
  });
}

}  // namespace velmora
