// SPDX-License-Identifier: GPL-3.0-or-later
// The hits window's recordings, offscreen: the Recording column, Play and its context menu
// item stay out of sight until a hit was recorded; Play opens the current row's kept file
// with the desktop's player (caught here by a URL handler), and a cut file says so.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "hits/hit_tracker.h"
#include "hits_window/hits_dialog.h"
#include "hits_window/hits_table_model.h"
#include "writer/file_writer.h"

using namespace velmora;

namespace {

// Catches what the desktop would be asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
  Q_SLOT void Open(const QUrl& url) { opened << url; }
};

void AddHit(HitTracker& tracker, std::int32_t kHz, std::uint64_t from, std::uint64_t blocks) {
  const velmora::Hold hold{kHz, from, from + blocks - 1, 9000};
  tracker.OnHoldBegan(velmora::Hold{kHz, from, from, 9000});
  tracker.OnHoldEnded(hold, HoldEnd::SteppedOn);
}

QPushButton* PlayButton(CHitsDlg& dialog) { return dialog.findChild<QPushButton*>(QStringLiteral("IDC_HITS_PLAY")); }
QAction* PlayAction(CHitsDlg& dialog) { return dialog.findChild<QAction*>(QStringLiteral("IDM_HITS_PLAY")); }

}  // namespace

class TestHitsRecordings : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutRecordings_theWindowLooksAsBefore() {
    HitTracker tracker;
    FileWriter writer;
    AddHit(tracker, 146520, 1, 12);
    CHitsDlg dialog(tracker, writer, nullptr);
    dialog.show();
    QVERIFY(dialog.HitsView()->isColumnHidden(HitsTableModel::kRecording));
    QVERIFY(!PlayButton(dialog)->isVisible());
    QVERIFY(!PlayAction(dialog)->isVisible());
  }

  void play_opensTheCurrentRowsKeptFile_andACutOneSaysSo() {
    HitTracker tracker;
    std::vector<std::shared_ptr<HitRecordingSlot>> slots;
    tracker.SetRecordingSlots([&slots] {
      slots.push_back(std::make_shared<HitRecordingSlot>());
      return slots.back();
    });
    FileWriter writer;
    CHitsDlg dialog(tracker, writer, nullptr);
    dialog.show();
    AddHit(tracker, 146520, 1, 12);  // kept
    AddHit(tracker, 146540, 20, 3);  // too short: no file
    AddHit(tracker, 146560, 30, 15);  // kept, but cut
    slots[0]->Set({true, "2026-12-18/201503_146520kHz.flac", "/rec/2026-12-18/201503_146520kHz.flac", false});
    slots[1]->Set({});
    slots[2]->Set({true, "2026-12-18/201510_146560kHz.flac", "/rec/2026-12-18/201510_146560kHz.flac", true});
    for (const auto& slot : slots) tracker.OnRecordingKnown(slot.get());

    QTableView* view = dialog.HitsView();
    QVERIFY(!view->isColumnHidden(HitsTableModel::kRecording));
    QVERIFY(PlayButton(dialog)->isVisible());
    const auto cell = [view](int row) { return view->model()->index(row, HitsTableModel::kRecording).data().toString(); };
    QCOMPARE(cell(0), QStringLiteral("2026-12-18/201510_146560kHz.flac (cut)"));  // newest first
    QCOMPARE(cell(1), QString());
    QCOMPARE(cell(2), QStringLiteral("2026-12-18/201503_146520kHz.flac"));

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    view->setCurrentIndex(view->model()->index(1, 0));
    QVERIFY(!PlayButton(dialog)->isEnabled());
    QVERIFY(!PlayAction(dialog)->isEnabled());
    view->setCurrentIndex(view->model()->index(2, 0));
    QVERIFY(PlayButton(dialog)->isEnabled());
    PlayButton(dialog)->click();
    view->setCurrentIndex(view->model()->index(0, 0));
    PlayAction(dialog)->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile("/rec/2026-12-18/201503_146520kHz.flac"),
                                          QUrl::fromLocalFile("/rec/2026-12-18/201510_146560kHz.flac")}));
  }
};

QTEST_MAIN(TestHitsRecordings)
#include "tst_hits_recordings.moc"
