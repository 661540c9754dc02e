// SPDX-License-Identifier: GPL-3.0-or-later
// The hits window, offscreen, beside the real search window fed with blocks of chosen peaks.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "hits_window/hits_table_model.h"
#include "hits_window/hits_window_fixture.h"
#include "hits/kept_hits.h"
#include "settings/hits_settings.h"
#include "writer/file_writer.h"
#include "session/level_notification_queue.h"
#include "support/test_files.h"

using namespace velmora;
using velmora::test::Edit;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::ReadAll;
using velmora::test::RecordingTuner;
using velmora::test::SetFields;
using velmora::test::Shown;
using Fixture = velmora::test::HitsWindowFixture;

namespace {

// Blocks after ">>" from 100: 101 held 2 blocks (peak 7000), 102 held 1 (3000), 103 held and
// still going on (9000).
constexpr std::initializer_list<int> kThreeHolds{0, 5000, 7000, 0, 3000, 0, 9000};

// Over 100..103 from 100 the search visits 100, 101, 102 and round again (103 is the start's). Hits oldest first, each
// one block long: 101 (1100), 102 (1200), 101 (1300), 102 (1400).
constexpr std::initializer_list<int> kFourHoldsOnTwoFrequencies{0, 1100, 0, 1200, 0, 0, 1300, 0, 1400, 0};
// Then from 100: one more on 101 (2000).
constexpr std::initializer_list<int> kOneMoreOn101{0, 2000, 0};

// One column of the table as shown, top to bottom, joined with spaces.
QString ColumnShown(const QTableView* view, int column) {
  QStringList cells;
  for (int row = 0; row < view->model()->rowCount(); ++row)
    cells << view->model()->index(row, column).data().toString();
  return cells.join(QLatin1Char(' '));
}

// The search window open, ">>" from 100 through kThreeHolds, and its hits window shown; null
// when any of it fails.
CHitsDlg* OpenHitsAfterThreeHolds(Fixture& f) {
  if (!f.Open()) return nullptr;
  f.Click("IDC_SEARCH_UP");
  if (!f.Levels(kThreeHolds)) return nullptr;
  return f.OpenHits();
}

// The same, with the hits window active and Tab's focus on its table.
CHitsDlg* FocusHitsTableAfterThreeHolds(Fixture& f) {
  CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
  if (hits == nullptr || !QTest::qWaitForWindowActive(hits)) return nullptr;
  hits->HitsView()->setFocus(Qt::TabFocusReason);
  return hits;
}

// A hits window of its own, without the search window, on a tracker whose clock stands still.
struct LoneHitsWindow {
  explicit LoneHitsWindow(velmora::HitTracker::ChannelNamer namer = {}) {
    tracker.SetChannelNamer(std::move(namer));
  }

  bool Show() {
    hits.show();
    return QTest::qWaitForWindowExposed(&hits);
  }

  // A hold from `first` to `last` that the search stepped on from.
  void Held(std::int32_t kHz, std::uint64_t first, std::uint64_t last, std::int32_t peak) {
    tracker.OnHoldBegan(velmora::Hold{kHz, first, first, peak});
    tracker.OnHoldEnded(velmora::Hold{kHz, first, last, peak}, velmora::HoldEnd::SteppedOn);
  }

  velmora::HitTracker tracker{[] { return velmora::LocalTimestamp{1797621303000, 3600}; }};
  velmora::FileWriter writer;
  CHitsDlg hits{tracker, writer, nullptr};
};

// The confirmation Clear opens, while it shows.
QMessageBox* ClearQuestion(const CHitsDlg& hits) {
  auto* box = hits.findChild<QMessageBox*>(QStringLiteral("IDD_HITS_CLEAR_CONFIRM"));
  return box != nullptr && box->isVisible() ? box : nullptr;
}

// Answers the next file dialog with `path` once it shows, first noting the folder it opened in.
void AnswerNextFileDialog(const QString& path, QString* openedIn) {
  QTimer::singleShot(0, [path, openedIn] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      *openedIn = dialog->directory().absolutePath();
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, as its Save button
      return;
    }
    AnswerNextFileDialog(path, openedIn);  // not shown yet
  });
}

}  // namespace

class TestHitsDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hitsWindow_showsHoldsNewestFirstWithOngoingAndSummary() {
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    QVERIFY(hits->isVisible());
    QVERIFY(!hits->isModal());
    QCOMPARE(hits->parentWidget(), f.dialog.get());
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/9000/0.1 going on 102/3000/0.1 101/7000/0.2"));

    QVERIFY(f.Levels({12000, 0}));  // the ongoing one grows, then ends
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/12000/0.2 102/3000/0.1 101/7000/0.2"));
    f.Click("IDC_SEARCH_UP");  // from 104 on to 105, and a hold there
    QVERIFY(f.Levels({2000, 0}));
    QCOMPARE(Shown(hits->SummaryView(), 0),
             QStringLiteral("101/1/0.2/7000 102/1/0.1/3000 103/1/0.2/12000 105/1/0.1/2000"));

    hits->HitsView()->sortByColumn(2, Qt::DescendingOrder);  // by peak
    QCOMPARE(Shown(hits->HitsView()),
             QStringLiteral("103/12000/0.2 101/7000/0.2 102/3000/0.1 105/2000/0.1"));
  }

  void hitsWindow_followsOnlyWhileShown_andCatchesUpWhenShownAgain() {
    Fixture f;
    QVERIFY(f.Open());
    CHitsDlg* hits = f.OpenHits();
    hits->hide();
    QCOMPARE(hits->HitsView()->model()->rowCount(), 0);
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kThreeHolds));
    QCOMPARE(hits->HitsView()->model()->rowCount(), 0);
    QCOMPARE(f.OpenHits(), hits);  // the same window again
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/9000/0.1 going on 102/3000/0.1 101/7000/0.2"));
  }

  void doubleClick_stopsAndTunesTheHitsFrequency_asTuneWould() {
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    QTableView* view = hits->HitsView();
    const QModelIndex row102 = view->model()->index(1, 1);
    QCOMPARE(row102.data().toString(), QStringLiteral("102"));
    const QPoint where = view->visualRect(row102).center();
    // A double click as a user makes one: a click, then the second press as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, where);

    QCOMPARE(f.tuner.tuned.back(), 102);
    QCOMPARE(f.dialog->findChild<QLabel*>(QStringLiteral("IDC_FREQ_DISPLAY"))->text(), QStringLiteral("102"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("102"));
    // The ongoing hold on 103 ended with the stop; the search stays stopped.
    QCOMPARE(Shown(view), QStringLiteral("103/9000/0.1 102/3000/0.1 101/7000/0.2"));
    const std::size_t tunings = f.tuner.tuned.size();
    QVERIFY(f.Levels({0, 0}));
    QCOMPARE(f.tuner.tuned.size(), tunings);
    f.Click("IDC_TUNE_UP");  // ">" goes on from the chosen frequency
    QCOMPARE(f.tuner.tuned.back(), 103);
  }

  void copyAndClear_actOnTheHitsShown() {
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    hits->HitsView()->selectAll();
    Find<QPushButton>(*hits, "IDC_HITS_COPY")->click();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);  // three rows, each ending in a line feed
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 1), QStringLiteral("102\t3000\t0.1"));
    QCOMPARE(lines[0].count(QLatin1Char('\t')), 3);
    QVERIFY(lines[3].isEmpty());

    // Clear asks first; Esc keeps every hit.
    Find<QPushButton>(*hits, "IDC_HITS_CLEAR")->click();
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = ClearQuestion(*hits)) != nullptr);
    QCOMPARE(ask->defaultButton()->objectName(), QStringLiteral("IDC_HITS_CLEAR_NO"));
    QTest::keyClick(ask, Qt::Key_Escape);
    QTRY_VERIFY(ClearQuestion(*hits) == nullptr);
    QCOMPARE(f.dialog->Hits().Count(), std::size_t{3});

    Find<QPushButton>(*hits, "IDC_HITS_CLEAR")->click();
    QTRY_VERIFY((ask = ClearQuestion(*hits)) != nullptr);
    Find<QPushButton>(*ask, "IDC_HITS_CLEAR_YES")->click();
    // The ongoing hit stays; the finished ones are gone from the table and the summary.
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/9000/0.1 going on"));
    QCOMPARE(Shown(hits->SummaryView(), 0), QStringLiteral("103/1/0.1/9000"));
    // Nothing finished is left to clear: nothing to ask.
    Find<QPushButton>(*hits, "IDC_HITS_CLEAR")->click();
    QCoreApplication::processEvents();
    QCOMPARE(ClearQuestion(*hits), nullptr);
  }

  // Without a channel list the tables look as they always have; once a hit is on a named
  // channel, both show a Channel column, and Copy takes the name with the rest.
  void channelColumns_showOnceAHitHasAName() {
    LoneHitsWindow lone([](std::int32_t kHz) { return kHz == 102 ? QStringLiteral("Tower, north") : QString(); });
    CHitsDlg& hits = lone.hits;
    QVERIFY(lone.Show());
    lone.Held(101, 1, 2, 7000);
    QVERIFY(hits.HitsView()->isColumnHidden(velmora::HitsTableModel::kChannel));
    QVERIFY(hits.SummaryView()->isColumnHidden(velmora::HitsSummaryModel::kChannel));
    QCOMPARE(Shown(hits.HitsView()), QStringLiteral("101/7000/0.2"));

    lone.Held(102, 5, 5, 3000);
    QVERIFY(!hits.HitsView()->isColumnHidden(velmora::HitsTableModel::kChannel));
    QVERIFY(!hits.SummaryView()->isColumnHidden(velmora::HitsSummaryModel::kChannel));
    QCOMPARE(Shown(hits.HitsView()), QStringLiteral("102/3000/0.1/Tower, north 101/7000/0.2/"));
    QCOMPARE(Shown(hits.SummaryView(), 0), QStringLiteral("101/1/0.2/7000/ 102/1/0.1/3000/Tower, north"));
    hits.HitsView()->selectRow(0);
    QCOMPARE(hits.SelectionText().section(QLatin1Char('\t'), 1), QStringLiteral("102\t3000\t0.1\tTower, north\n"));
  }

  // "Add to channel list..." hands on the selected hits' frequencies, or every hit's, each once.
  void addToChannelList_handsOnEachFrequencyOnce_selectedOrAll_data() {
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QList<int>>("handed");
    QTest::newRow("none selected: all, in the order shown") << QList<int>{} << QList<int>{101, 102};
    QTest::newRow("one selected") << QList<int>{1} << QList<int>{102};
    QTest::newRow("two hits on one frequency") << QList<int>{0, 2} << QList<int>{101};
  }
  void addToChannelList_handsOnEachFrequencyOnce_selectedOrAll() {
    QFETCH(QList<int>, selectedRows);
    QFETCH(QList<int>, handed);
    LoneHitsWindow lone;
    CHitsDlg& hits = lone.hits;
    QVERIFY(lone.Show());
    for (const auto& [kHz, block] : {std::pair{101, std::uint64_t{1}}, std::pair{102, std::uint64_t{5}}, std::pair{101, std::uint64_t{9}}})
      lone.Held(kHz, block, block, 7000);
    for (const int row : selectedRows)
      hits.HitsView()->selectionModel()->select(hits.HitsView()->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QSignalSpy spy(&hits, &CHitsDlg::addToChannelList);
    QAction* item = hits.findChild<QAction*>(QStringLiteral("IDM_HITS_TO_LIST"));
    QVERIFY(hits.actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("&Add to channel list..."));
    item->trigger();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<QList<int>>(), handed);
  }

  // Keeping the hits is a checked item of the hits window's context menu, off until chosen:
  // chosen, it is saved at once, the Run column shows, this run's hits go to the kept file,
  // and Clear asks about the kept hits too. The next run finds it checked.
  void keepHits_isACheckedItem_savedAtOnce_andShowsTheRun() {
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    QAction* keep = hits->findChild<QAction*>(QStringLiteral("IDM_HITS_KEEP"));
    QVERIFY(keep != nullptr && keep->isCheckable() && !keep->isChecked());
    QVERIFY(hits->actions().contains(keep));
    QVERIFY(hits->HitsView()->isColumnHidden(velmora::HitsTableModel::kRun));
    keep->trigger();
    QVERIFY(velmora::ReadKeepHits(*f.store));
    QVERIFY(!hits->HitsView()->isColumnHidden(velmora::HitsTableModel::kRun));
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/9000/0.1 going on/this run 102/3000/0.1/this run 101/7000/0.2/this run"));
    const QString kept = velmora::KeptHitsPath(QCoreApplication::applicationName());
    QVERIFY(kept.startsWith(state.path()));
    // The two finished before it was chosen are written too.
    QTRY_COMPARE(QString::fromUtf8(ReadAll(kept)).count(QLatin1Char('\n')), 3);
    Find<QPushButton>(*hits, "IDC_HITS_CLEAR")->click();
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = ClearQuestion(*hits)) != nullptr);
    QCOMPARE(ask->text(), QStringLiteral("Clear the finished hits from the list and from the kept hits?"));
    QTest::keyClick(ask, Qt::Key_Escape);
    QTRY_VERIFY(ClearQuestion(*hits) == nullptr);

    f.NewRun();
    QVERIFY(f.Open());
    hits = f.OpenHits();
    QVERIFY(hits->KeepHits());
    // The last run's hits, the one still going on at its end among them, shown again.
    QTRY_COMPARE(f.dialog->Hits().Count(), std::size_t{3});
    qunsetenv("XDG_STATE_HOME");
  }

  void sortedByAColumn_keepsEqualRowsNewestFirst_alsoAsHitsComeIn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("peaksBefore");
    QTest::addColumn<QString>("peaksAfter");  // once one more hit on 101 came in
    QTest::newRow("kHz ascending") << 1 << Qt::AscendingOrder << QStringLiteral("1300 1100 1400 1200")
                                   << QStringLiteral("2000 1300 1100 1400 1200");
    QTest::newRow("kHz descending") << 1 << Qt::DescendingOrder << QStringLiteral("1400 1200 1300 1100")
                                    << QStringLiteral("1400 1200 2000 1300 1100");
    QTest::newRow("seconds ascending, all alike") << 3 << Qt::AscendingOrder << QStringLiteral("1400 1300 1200 1100")
                                                  << QStringLiteral("2000 1400 1300 1200 1100");
    QTest::newRow("seconds descending, all alike") << 3 << Qt::DescendingOrder
                                                   << QStringLiteral("1400 1300 1200 1100")
                                                   << QStringLiteral("2000 1400 1300 1200 1100");
  }
  void sortedByAColumn_keepsEqualRowsNewestFirst_alsoAsHitsComeIn() {
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, peaksBefore);
    QFETCH(QString, peaksAfter);
    Fixture f;
    QVERIFY(f.Open());
    velmora::test::SetFields(*f.dialog, QStringLiteral("100"), QStringLiteral("103"), QStringLiteral("1"),
                             QStringLiteral("100"));
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kFourHoldsOnTwoFrequencies));
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    QCOMPARE(ColumnShown(hits->HitsView(), 1), QStringLiteral("102 101 102 101"));
    hits->HitsView()->sortByColumn(column, order);
    QCOMPARE(ColumnShown(hits->HitsView(), 2), peaksBefore);
    QVERIFY(f.Levels(kOneMoreOn101));
    QCOMPARE(ColumnShown(hits->HitsView(), 2), peaksAfter);
  }

  void tab_leavesTheTablesForEveryButton_andComesRound() {
    Fixture f;
    CHitsDlg* hits = FocusHitsTableAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    QTableView* table = hits->HitsView();
    table->setCurrentIndex(table->model()->index(0, 0));
    QStringList visited;
    for (int i = 0; i < 12 && (visited.isEmpty() || QApplication::focusWidget() != table); ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus != nullptr);
      visited << focus->objectName();
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), table);  // round again
    // Tab never walked the cells.
    QCOMPARE(table->currentIndex(), table->model()->index(0, 0));
    for (const char* name : {"IDC_HITS_TABLE", "IDC_HITS_SUMMARY", "IDC_HITS_COPY", "IDC_HITS_EXPORT",
                             "IDC_HITS_CLEAR", "IDC_HITS_CLOSE"})
      QVERIFY2(visited.contains(QString::fromLatin1(name)), qPrintable(visited.join(QLatin1Char(' '))));
    QCOMPARE(visited.size(), 6);
  }

  void enterOnAHit_tunesItAsADoubleClick_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
  }
  void enterOnAHit_tunesItAsADoubleClick() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Fixture f;
    CHitsDlg* hits = FocusHitsTableAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    QTableView* table = hits->HitsView();
    QTest::keyClick(table, Qt::Key_Down);  // from the ongoing 103 down to 102
    QCOMPARE(table->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("102"));
    const std::size_t tunings = f.tuner.tuned.size();
    QTest::keyClick(table, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(f.tuner.tuned.size(), tunings + 1);
    QCOMPARE(f.tuner.tuned.back(), 102);
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("102"));
    QVERIFY(hits->isVisible());  // Enter is not the dialog's accept
  }

  void tables_haveSpokenNames_andThePerFrequencyLabel() {
    Fixture f;
    QVERIFY(f.Open());
    CHitsDlg* hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(hits->HitsView());
    QAccessibleInterface* summary = QAccessible::queryAccessibleInterface(hits->SummaryView());
    QVERIFY(table != nullptr && summary != nullptr);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Hits"));
    QCOMPARE(summary->text(QAccessible::Name), QStringLiteral("Per frequency"));
    QCOMPARE(table->role(), QAccessible::Table);
    const auto* label = Find<QLabel>(*hits, "IDC_HITS_SUMMARY_LABEL");
    QCOMPARE(label->text(), QStringLiteral("Per frequency:"));
    QCOMPARE(label->buddy(), hits->SummaryView());
    for (const char* name : {"IDC_HITS_COPY", "IDC_HITS_EXPORT", "IDC_HITS_CLEAR", "IDC_HITS_CLOSE"}) {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Find<QPushButton>(*hits, name));
      QVERIFY2(!button->text(QAccessible::Name).isEmpty(), name);
    }
  }

  void exportDialog_opensInTheDocumentsFolder_thenWhereItLastWrote_alsoNextRun() {
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(hits->ExportStartPath(), QDir(documents).filePath(QStringLiteral("hits.csv")));

    const QString folder = f.dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    QString openedIn;
    AnswerNextFileDialog(QDir(folder).filePath(QStringLiteral("night.csv")), &openedIn);
    QSignalSpy exported(hits, &CHitsDlg::exportFinished);
    Find<QPushButton>(*hits, "IDC_HITS_EXPORT")->click();
    QCOMPARE(openedIn, QFileInfo(documents).absoluteFilePath());
    // The writer's thread writes it; the folder counts once the window hears it was written.
    QTRY_COMPARE_WITH_TIMEOUT(exported.count(), 1, 30000);
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("night.csv"))));
    QCOMPARE(hits->ExportStartPath(), QDir(folder).filePath(QStringLiteral("hits.csv")));

    f.NewRun();
    QVERIFY(f.Open());
    hits = f.OpenHits();
    QVERIFY(hits != nullptr);
    QCOMPARE(hits->ExportStartPath(), QDir(folder).filePath(QStringLiteral("hits.csv")));
  }

  // Export... hands the file to the writer and returns; the outcome comes back to the window:
  // where it wrote and how many hits, or why a device node or a FIFO was left untouched.
  void export_saysWhereAndHowMany_orRefusesAndLeavesTheTargetAlone_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");  // %1: the path
    QTest::newRow("new file") << "new" << "Exported 2 hits to %1";
    QTest::newRow("device node") << "device" << "Not exported to %1: it is a character device, not a file";
    QTest::newRow("FIFO") << "fifo" << "Not exported to %1: it is a FIFO, not a file";
  }
  void export_saysWhereAndHowMany_orRefusesAndLeavesTheTargetAlone() {
    QFETCH(QString, target);
    QFETCH(QString, expected);
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    const QString path = f.dir.filePath(QStringLiteral("export.csv"));
    const QByteArray name = QFile::encodeName(path);
    if (target == "device" && ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      QSKIP("device nodes can only be made as root");
    if (target == "fifo") QCOMPARE(::mkfifo(name.constData(), 0600), 0);

    QSignalSpy finished(hits, &CHitsDlg::exportFinished);
    hits->ExportTo(path);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.front().front().toBool(), target == "new");
    QCOMPARE(hits->ExportStatusText(), expected.arg(path));
    if (target == "new") {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll().count('\n'), 3);  // the header and the two finished hits
      return;
    }
    auto* warning = hits->findChild<QWidget*>(QStringLiteral("IDD_HITS_EXPORT_REFUSED"));
    QVERIFY(warning != nullptr && warning->isVisible());
    struct stat status {};
    QCOMPARE(::lstat(name.constData(), &status), 0);
    QVERIFY(target == "fifo" ? S_ISFIFO(status.st_mode) : S_ISCHR(status.st_mode));
    if (target == "device") QCOMPARE(status.st_rdev, makedev(1, 3));
  }

  void windowEnding_hidesTheHitsWindow_andEndsTheHold() {
    Fixture f;
    CHitsDlg* hits = OpenHitsAfterThreeHolds(f);
    QVERIFY(hits != nullptr);
    f.dialog->reject();
    QVERIFY(!hits->isVisible());
    QCOMPARE(f.dialog->Hits().Count(), std::size_t{3});
    QVERIFY(!f.dialog->Hits().HasOngoing());
    f.dialog.reset();  // the window and its hits window go away together, in the right order
  }
};

QTEST_MAIN(TestHitsDialog)
#include "tst_hits_dialog.moc"
