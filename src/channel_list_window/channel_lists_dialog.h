// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Channel lists window CChannelListsDlg: the lists of the channels folder edited by hand.
//
// A chooser of the folder's lists (and the list the search uses, wherever it is), a table of
// the chosen list's channels (on, kHz, name, group, priority: checking one channel's priority
// clears the others') and its actions: add, remove, move up and
// down, sort by frequency, import (channels of another file added to the table), export (the
// table written to another file), and new, rename and delete of lists. Nothing is changed on
// disk until OK: then every edited, new, renamed or deleted list is saved in one job on the
// list worker, and the window closes once the worker says all went well; what failed is said
// in the window, which stays open. Cancel closes it and changes no list (a save already sent
// by OK is not called back).
//
// A kHz that is not a whole number is said, with its row, and nothing is saved. A list that
// was not read whole (lines skipped as bad, or another program's format) is shown but cannot
// be edited, since writing it back would lose what was not read; importing it into a new list
// takes what can be read. The fields of a list's columns the table does not show go with their
// rows (moved, sorted, removed) and are saved with them.
//
// Threads: the window's. It never touches a file itself: the folder, the lists and every
// change go through the ChannelListWorker it is handed, which must outlive it; answers that
// come after the window is gone are dropped.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "channels/channel.h"
#include "channels/channel_list_text.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace velmora {

class ChannelListWorker;

class CChannelListsDlg final : public QDialog {
  Q_OBJECT

 public:
  // What the window asks outside itself. Empty functions take the file dialogs and an input
  // box; tests answer instead. An empty path or name means the user gave up.
  struct Questions {
    std::function<QString(QWidget* parent)> importFrom;
    // The path to export to, and whether in CHIRP's CSV.
    std::function<std::pair<QString, bool>(QWidget* parent)> exportTo;
    // A list's name (the file's base name), starting from `name`.
    std::function<QString(QWidget* parent, const QString& title, const QString& name)> listName;
  };

  // `shownList` is the list to show first (the one the search uses; empty: the folder's
  // first). `programFileName` names the channels folder (ChannelListFolder).
  CChannelListsDlg(ChannelListWorker& files, const QString& programFileName, const QString& shownList,
                   Questions questions = {}, QWidget* parent = nullptr);

  // Frequencies (of hits) the user may add to the chosen list: "Add the &hits" is shown, and
  // adds each one the table does not hold yet as a channel with no name in the group "hits".
  void OfferFrequencies(const QList<int>& frequenciesKHz);

  // After OK: where the list once at `path` is now (renamed), empty when it was deleted, and
  // `path` itself when it was neither.
  QString PathNow(const QString& path) const;
  // After OK: whether the list at PathNow(path) was written.
  bool Rewritten(const QString& path) const;

  // The table's channels, or nothing when a kHz is not a whole number (then said, and its
  // cell made current).
  std::optional<QList<Channel>> TableChannels();

  void accept() override;

 private:
  struct ListEntry {
    QString original;  // its path on disk; empty for a list made here
    QString path;      // its path once saved
    bool loaded = false;
    bool editable = false;
    bool edited = false;
    bool deleted = false;
    bool written = false;  // by the last OK
    QString trouble;       // why it cannot be edited
    QList<Channel> channels;

    static ListEntry OnDisk(const QString& path) {
      ListEntry entry;
      entry.original = entry.path = path;
      return entry;
    }
  };
  struct Row {
    bool enabled = true;
    QString kHz, name, group;
    bool priority = false;
    QList<OtherField> otherFields = {};  // not shown; kept with the row for the save
  };

  void BuildLayout();
  QPushButton* AddButton(const QString& text, const char* name, const QString& tip, void (CChannelListsDlg::*handler)());
  void OnFolder(const QString& folder, const QString& trouble);
  void OnLists(const QStringList& paths);
  void Choose(int entry);
  void OnChooserChanged(int index);
  void OnRead(int entry, const QString& path, bool taken, bool whole, const QList<Channel>& channels,
              const QString& why);
  void ShowEntry();
  void FillTable(const QList<Channel>& channels);
  bool KeepTable();  // the table into the current entry; false when a kHz is bad
  Row RowAt(int row) const;
  void SetRow(int row, const Row& cells);
  void InsertRow(int row, const Row& cells);
  void MoveCurrent(int by);
  // A priority box was checked or cleared by the user.
  void OnPriorityChanged(QTableWidgetItem* item);
  static QString PriorityText(bool priority);
  void Edited();
  void UpdateButtons();
  void Say(const QString& text);
  QString NameOf(const ListEntry& entry) const;
  std::optional<QString> CheckName(const QString& name, int except) const;

  void OnAdd();
  void OnRemove();
  void OnMoveUp();
  void OnMoveDown();
  void OnSort();
  void OnImport();
  void OnExport();
  void OnNewList();
  void OnRenameList();
  void OnDeleteList();
  void OnAddOffered();
  void OnSaved(const QStringList& troubles, const std::vector<int>& entries);

  ChannelListWorker& m_files;
  Questions m_questions;
  QString m_shownList;
  QString m_folder;
  QList<ListEntry> m_lists;
  std::vector<std::pair<QString, QString>> m_moved;  // original -> now (empty: deleted), after OK
  int m_current = -1;
  bool m_busy = true;     // the folder being read, or OK's job running
  bool m_filling = false;  // the table being filled, not edited

  QComboBox* m_chooser = nullptr;
  QTableWidget* m_table = nullptr;
  QLabel* m_status = nullptr;
  QList<QPushButton*> m_tableButtons;
  QPushButton* m_newList = nullptr;
  QPushButton* m_renameList = nullptr;
  QPushButton* m_deleteList = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_addOffered = nullptr;
  QList<int> m_offered;
};

}  // namespace velmora
