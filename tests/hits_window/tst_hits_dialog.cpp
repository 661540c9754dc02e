// SPDX-License-Identifier: GPL-3.0-or-later
// The hits window, offscreen, beside the real search window fed with blocks of chosen peaks.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "fake_sound_input.h"
#include "hits_window/hits_dialog.h"
#include "session/level_notification_queue.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::Edit;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::RecordingTuner;
using velmora::test::SetFields;

namespace {

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<SettingsStore> store =
      std::make_unique<SettingsStore>(SettingsStore::IniFile{dir.filePath(QStringLiteral("v.conf"))});
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), *store);

  bool Open() {
    if (!OpenWindow(*dialog)) return false;
    SetFields(*dialog, QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("100"));
    return true;
  }

  bool Levels(std::initializer_list<int> peaks) {
    for (int peak : peaks) {
      if (!PlayBlockAndWait(input, *dialog, peak)) return false;
    }
    return true;
  }

  void Click(const char* name) { Find<QPushButton>(*dialog, name)->click(); }

  CHitsDlg* OpenHits() {
    dialog->SearchHitsAction()->trigger();
    CHitsDlg* hits = dialog->HitsWindow();
    if (hits != nullptr && !QTest::qWaitForWindowExposed(hits)) return nullptr;
    return hits;
  }
};

// The table as shown: rows top to bottom, cells from `firstColumn` on joined with "/".
QString Shown(const QTableView* view, int firstColumn = 1) {
  QStringList rows;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    QStringList cells;
    for (int column = firstColumn; column < model->columnCount(); ++column)
      cells << model->index(row, column).data().toString();
    rows << cells.join(QLatin1Char('/'));
  }
  return rows.join(QLatin1Char(' '));
}

// Blocks after ">>" from 100: 101 held 2 blocks (peak 7000), 102 held 1 (3000), 103 held and
// still going on (9000).
constexpr std::initializer_list<int> kThreeHolds{0, 5000, 7000, 0, 3000, 0, 9000};

}  // namespace

class TestHitsDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hitsWindow_showsHoldsNewestFirstWithOngoingAndSummary() {
    Fixture f;
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kThreeHolds));
    CHitsDlg* hits = f.OpenHits();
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
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kThreeHolds));
    CHitsDlg* hits = f.OpenHits();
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
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kThreeHolds));
    CHitsDlg* hits = f.OpenHits();
    hits->HitsView()->selectAll();
    Find<QPushButton>(*hits, "IDC_HITS_COPY")->click();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);  // three rows, each ending in a line feed
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 1), QStringLiteral("102\t3000\t0.1"));
    QCOMPARE(lines[0].count(QLatin1Char('\t')), 3);
    QVERIFY(lines[3].isEmpty());

    Find<QPushButton>(*hits, "IDC_HITS_CLEAR")->click();
    // The ongoing hit stays; the finished ones are gone from the table and the summary.
    QCOMPARE(Shown(hits->HitsView()), QStringLiteral("103/9000/0.1 going on"));
    QCOMPARE(Shown(hits->SummaryView(), 0), QStringLiteral("103/1/0.1/9000"));
  }

  void windowEnding_hidesTheHitsWindow_andEndsTheHold() {
    Fixture f;
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Levels(kThreeHolds));
    CHitsDlg* hits = f.OpenHits();
    f.dialog->reject();
    QVERIFY(!hits->isVisible());
    QCOMPARE(f.dialog->Hits().Count(), std::size_t{3});
    QVERIFY(!f.dialog->Hits().HasOngoing());
    f.dialog.reset();  // the window and its hits window go away together, in the right order
  }
};

QTEST_MAIN(TestHitsDialog)
#include "tst_hits_dialog.moc"
