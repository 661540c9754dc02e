// SPDX-License-Identifier: GPL-3.0-or-later
// The search window, offscreen: what it shows, how it is laid out, the tab order, how every
// ending saves the fields, the About box, and a search driven through its buttons.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <thread>

#include "fake_sound_input.h"
#include "window/about_dialog.h"
#include "window/dialog_template.h"
#include "session/level_notification_queue.h"
#include "window/search_window_accessibility.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::FakeSoundInput;
using velmora::test::Edit;
using velmora::test::Find;
using velmora::test::Label;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::RecordingTuner;

namespace {

// Pixels of `dlu` dialog units along one axis, computed the way Windows does it.
int Scale(int dlu, int baseUnit, int divisor) {
  // Adding half the divisor before the integer division rounds to the nearest pixel instead of
  // down: 41 units with a base unit of 13 and divisor 8 give (533 + 4) / 8 = 67, where plain
  // division would give 66. Widths are passed with divisor 4 and heights with 8.
  return (dlu * baseUnit + divisor / 2) / divisor;
}

// The shared window fixture; a later run reads the fields it saved.
struct Fixture : velmora::test::WindowFixture {
  // Reads what was saved and not the widgets, so it also works after `dialog.reset()`; the
  // "program quits" row depends on that.
  StoredFields Saved() const { return SavedFields(); }
};

// Runs `inspect` on the modal window that `open` brings up, then closes it with Esc.
QString TitleOfModalOpenedBy(const std::function<void()>& open) {
  // Stays empty when no modal window came up or when it was not the About box, so the caller's
  // comparison fails on the title.
  QString title;
  // Armed before `open()` because a modal box runs its own event loop inside that call: the
  // zero-delay shot fires in that loop. Armed afterwards, it would be reached only once somebody
  // had closed the box, and the test would hang.
  QTimer::singleShot(0, [&title] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (qobject_cast<CAboutDlg*>(modal) != nullptr) title = modal->windowTitle();
    // Sent to whatever modal window is up, also one of the wrong class, so that a wrong box fails
    // the comparison instead of blocking the run.
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  open();
  return title;
}

// Every interface below `root` in the accessible tree, depth first.
QList<QAccessibleInterface*> AccessibleTree(QAccessibleInterface* root) {
  // A child goes in before its own descendants, and `root` itself is not in the list. The
  // interfaces belong to Qt's accessibility cache: callers must not delete them.
  QList<QAccessibleInterface*> all;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (child == nullptr) continue;
    all << child << AccessibleTree(child);
  }
  return all;
}

// Returns the first match in tree order, or null when the name is absent, which is how the hidden
// control is checked. It is of no use for "IDC_STATIC", a name that several labels share. An
// interface may have no QObject behind it, hence the null test before the name is read.
QAccessibleInterface* NodeOf(const QList<QAccessibleInterface*>& tree, const QString& objectName) {
  for (QAccessibleInterface* node : tree)
    if (node->object() != nullptr && node->object()->objectName() == objectName) return node;
  return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a case; a slot ending in `_data` fills the rows for the slot
// it is named after, which then runs once per row. Each case builds its own Fixture, so no window
// or tuner state carries over. `Level()` is for steps that must have been handled before the next
// assertion, while `PlayBlock()` leaves its block queued until events are processed.
class TestVelmoraDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void open_showsDefaults_whenProfileIsClean() {
    Fixture f;
    QVERIFY(f.Open());
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_START")->text(), QStringLiteral("433000"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_END")->text(), QStringLiteral("433200"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_STEP")->text(), QStringLiteral("1"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("433000"));
    // The big display follows tunings, not the "Current:" field: it stays at zeros here although
    // the field already holds 433000.
    QCOMPARE(Label(*f.dialog, "IDC_FREQ_DISPLAY")->text(), QStringLiteral("000000"));
    QCOMPARE(Label(*f.dialog, "IDC_STATUS")->text(), QStringLiteral("Sound input: default"));
    auto* level = Find<QProgressBar>(*f.dialog, "IDC_LEVEL");
    QCOMPARE(level->minimum(), 0);
    // The search case plays a peak of 32768. QProgressBar ignores a value above its maximum, so
    // with a lower one the bar would keep its old reading at the loudest block.
    QCOMPARE(level->maximum(), 32768);
    QCOMPARE(level->value(), 0);
    QCOMPARE(level->orientation(), Qt::Vertical);
    QCOMPARE(QApplication::focusWidget(), Edit(*f.dialog, "IDC_FREQ_START"));
  }

  void open_showsStoredTexts_whenStoreHoldsThem() {
    Fixture f;
    // The members of StoredFields are in the order start, current, end, step, unlike the arguments
    // of `SetFields()`, which are start, end, step, current. All are free text: "abc" and the
    // empty end must come back as they are, not be replaced by the defaults.
    f.store->Write(StoredFields{QStringLiteral("100"), QStringLiteral("abc"), QString(),
                                QStringLiteral("433 kHz — ünïcödé ✓")});
    QVERIFY(f.Open());
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_START")->text(), QStringLiteral("100"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("abc"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_END")->text(), QString());
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_STEP")->text(), QStringLiteral("433 kHz — ünïcödé ✓"));
  }

  void window_isFixedNormalWindowWithTemplateTexts() {
    Fixture f;
    QVERIFY(f.Open());
    QCOMPARE(f.dialog->windowTitle(),
             QStringLiteral("Velmora v1.0 by the Velmora developers"));
    QCOMPARE(f.dialog->windowType(), Qt::Window);
    const Qt::WindowFlags flags = f.dialog->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what make the window fixed; the missing maximize button
    // alone would still leave the borders draggable.
    QCOMPARE(f.dialog->minimumSize(), f.dialog->maximumSize());
    QVERIFY(!f.dialog->windowIcon().isNull());
    QCOMPARE(f.dialog->windowIcon().availableSizes().size(), 3);

    for (const ControlTemplate& control : kSearchDialogControls) {
      // The fixed texts share one id and one object name, so a lookup by name could not tell them
      // apart; they are searched by their text below.
      if (control.id == IDC_STATIC) continue;
      QWidget* widget = Find(*f.dialog, control.name);
      QVERIFY2(widget != nullptr, control.name);
      // `isVisible()` is true only when the parents are shown as well, so this check needs the
      // window to be open.
      QCOMPARE(widget->isVisible(), !control.hidden);
    }
    // `isHidden()` asks about the control itself: it was hidden explicitly, not merely invisible
    // because of a parent.
    QVERIFY(Find(*f.dialog, "IDC_PROCESS")->isHidden());
    for (const char* text : {"Lev", "Frequency search", "Start:", "End:", "Step:",
                             "(all values in KHz)", "Tune", "Current:"}) {
      const auto labels = f.dialog->findChildren<QLabel*>(QStringLiteral("IDC_STATIC"));
      QVERIFY2(std::any_of(labels.begin(), labels.end(),
                           [text](QLabel* l) { return l->text() == QString::fromUtf8(text); }),
               text);
    }
    const QStringList buttons{QStringLiteral("OnProcess"), QStringLiteral("Stop"),
                              QStringLiteral(">>"), QStringLiteral("<<"), QStringLiteral(">"),
                              QStringLiteral("<"), QStringLiteral("About")};
    // `findChildren` returns hidden buttons too, so a caption that no visible button carries still
    // has to be in the list.
    for (QPushButton* button : f.dialog->findChildren<QPushButton*>()) {
      QVERIFY2(buttons.contains(button->text()), qPrintable(button->text()));
      // QDialog hands Enter in a field to its default button, and buttons inside a dialog are
      // auto-default unless told otherwise. Either property would make Enter press a button
      // instead of ending the window as accepted.
      QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
    }
    auto* status = Label(*f.dialog, "IDC_STATUS");
    QCOMPARE(status->frameShadow(), QFrame::Sunken);
    // The sunken shadow is drawn only when the frame has a shape, so the check above proves
    // nothing without this one.
    QVERIFY(status->frameShape() != QFrame::NoFrame);
  }

  void geometry_matchesTemplateInDialogUnits_ofTheWindowFont() {
    Fixture f;
    QVERIFY(f.Open());
    // The base units are measured from the font the window really has, so the expected pixels hold
    // with whatever font the machine substitutes.
    const QFontMetrics metrics(f.dialog->font());
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded to nearest by adding half of 52: an alphabet
    // 338 pixels wide gives (338 + 26) / 52 = 7.
    const int charWidth = (alphabet + 26) / 52;
    const int charHeight = metrics.height();
    QVERIFY(charWidth > 0 && charHeight > 0);
    QCOMPARE(f.dialog->font().pointSize(), 8);

    // With a character cell of 7 by 13 pixels this is (322 * 7 + 2) / 4 = 564 by (96 * 13 + 4) / 8
    // = 156.
    QCOMPARE(f.dialog->size(), QSize(Scale(322, charWidth, 4), Scale(96, charHeight, 8)));
    QCOMPARE(f.dialog->rect(), QRect(QPoint(0, 0), f.dialog->size()));
    for (const ControlTemplate& control : kSearchDialogControls) {
      if (control.id == IDC_STATIC) continue;
      const QRect expected(Scale(control.rect.x, charWidth, 4), Scale(control.rect.y, charHeight, 8),
                           Scale(control.rect.width, charWidth, 4),
                           Scale(control.rect.height, charHeight, 8));
      // `geometry()` is relative to the parent widget, so a control put into a container that has
      // an offset of its own would fail here even if it looked right on screen.
      QCOMPARE(Find(*f.dialog, control.name)->geometry(), expected);
    }
    // The texts nobody addresses sit at their rectangles too.
    const auto labels = f.dialog->findChildren<QLabel*>(QStringLiteral("IDC_STATIC"));
    const auto start = std::find_if(labels.begin(), labels.end(),
                                    [](QLabel* l) { return l->text() == QLatin1String("Start:"); });
    // Must come before the dereference below: with no such label `start` is the end iterator.
    QVERIFY(start != labels.end());
    QCOMPARE((*start)->geometry(), QRect(Scale(7, charWidth, 4), Scale(41, charHeight, 8),
                                         Scale(20, charWidth, 4), Scale(8, charHeight, 8)));
  }

  void display_usesBoldArialWithTwentyPixelCell() {
    Fixture f;
    QVERIFY(f.Open());
    const QFont font = Label(*f.dialog, "IDC_FREQ_DISPLAY")->font();
    // QFont only tells what was asked for; QFontInfo tells which font was really found. Liberation
    // Sans is accepted because it has the same metrics as Arial and commonly stands in for it on
    // Linux.
    const QFontInfo info(font);
    QVERIFY2(info.family() == QLatin1String("Arial") || info.family() == QLatin1String("Liberation Sans"),
             qPrintable(info.family()));
    QVERIFY(info.bold());
    // The metrics height, ascent plus descent, is the character cell and not the size of the
    // letters. One pixel of tolerance covers the rounding when the font is scaled.
    QVERIFY2(qAbs(QFontMetrics(font).height() - 20) <= 1,
             qPrintable(QString::number(QFontMetrics(font).height())));
  }

  void tabOrder_followsTemplate_fromStartField() {
    Fixture f;
    QVERIFY(f.Open());
    const QStringList expected{
        QStringLiteral("IDC_FREQ_START"),  QStringLiteral("IDC_FREQ_END"),
        QStringLiteral("IDC_FREQ_STEP"),   QStringLiteral("IDC_STOP"),
        QStringLiteral("IDC_SEARCH_UP"),   QStringLiteral("IDC_SEARCH_DOWN"),
        QStringLiteral("IDC_TUNE_UP"),     QStringLiteral("IDC_TUNE_DOWN"),
        QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("IDC_ABOUT"),
        QStringLiteral("IDC_FREQ_START")};
    // The first entry is whatever has the focus after opening, so the walk also proves that the
    // window starts in the start field.
    QStringList walked{QApplication::focusWidget()->objectName()};
    // Ten Tab presses for eleven entries: the first is already recorded, and the last press must
    // wrap from the About button back to the start field.
    for (int i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, expected);
    // Going backwards from the first control has to wrap as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("IDC_ABOUT"));
  }

  void ending_savesTheFieldsOnce_withTheRightResult_data() {
    // In the first four rows `how` is the object name of the field that gets Enter; in the others
    // it is a keyword that selects a branch in the test.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    for (const char* field : {"IDC_FREQ_START", "IDC_FREQ_END", "IDC_FREQ_STEP", "IDC_FREQ_CURRENT"})
      QTest::newRow(qPrintable(QStringLiteral("Enter in %1").arg(QLatin1String(field))))
          << QString::fromLatin1(field) << int(QDialog::Accepted);
    // The keypad key is Qt::Key_Enter, a different code from the Qt::Key_Return of the main
    // keyboard, so it needs a row of its own.
    QTest::newRow("keypad Enter") << QStringLiteral("keypad") << int(QDialog::Accepted);
    QTest::newRow("Esc") << QStringLiteral("escape") << int(QDialog::Rejected);
    QTest::newRow("close box") << QStringLiteral("close") << int(QDialog::Rejected);
    // -1 means that there is no result to check: the window is destroyed without being ended
    // first.
    QTest::newRow("program quits") << QStringLiteral("destroy") << -1;
  }

  void ending_savesTheFieldsOnce_withTheRightResult() {
    QFETCH(QString, how);
    QFETCH(int, result);
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("1"), QString(), QStringLiteral("abc"), QStringLiteral("433 kHz — ü"));
    // Attached before the ending, since a spy records only what is emitted while it listens.
    QSignalSpy finished(f.dialog.get(), &QDialog::finished);

    if (how == QLatin1String("escape")) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
      QVERIFY(f.dialog->close());
    } else if (how == QLatin1String("destroy")) {
      // Only the destructor is left to save the fields on this path.
      f.dialog.reset();
    } else if (how == QLatin1String("keypad")) {
      QTest::keyClick(Edit(*f.dialog, "IDC_FREQ_STEP"), Qt::Key_Enter, Qt::KeypadModifier);
    } else {
      QLineEdit* edit = Edit(*f.dialog, qPrintable(how));
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Return);
    }

    // Skipped for the destroyed window, where `f.dialog` is null. The count of one shows that an
    // ending does not finish the dialog a second time, for instance once for the key and again for
    // the close.
    if (result >= 0) {
      QCOMPARE(finished.size(), 1);
      QCOMPARE(finished.at(0).at(0).toInt(), result);
      QVERIFY(!f.dialog->isVisible());
    }
    const StoredFields saved = f.Saved();
    QCOMPARE(saved.start, QStringLiteral("1"));
    QCOMPARE(saved.end, QString());
    QCOMPARE(saved.step, QStringLiteral("abc"));
    QCOMPARE(saved.current, QStringLiteral("433 kHz — ü"));

    // Written once: what changes after the ending is not written again when the window goes.
    if (f.dialog) {
      f.SetFields(QStringLiteral("later"), QStringLiteral("later"), QStringLiteral("later"),
                  QStringLiteral("later"));
      f.dialog.reset();
      // A second save during destruction would have put "later" here.
      QCOMPARE(f.Saved().start, QStringLiteral("1"));
    }
  }

  void enter_pressesTheFocusedButton_andKeepsTheWindowOpen() {
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("5"), QStringLiteral("150"));
    auto* up = Find<QPushButton>(*f.dialog, "IDC_SEARCH_UP");
    up->setFocus();
    QTest::keyClick(up, Qt::Key_Return);
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{150}));
    // The second press comes while the search is already running, and tunes the next step, 150 + 5
    // = 155, not the current number again.
    QTest::keyClick(Find<QPushButton>(*f.dialog, "IDC_SEARCH_UP"), Qt::Key_Space);
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{150, 155}));
    QVERIFY(f.dialog->isVisible());
    // 0 is both the result before any ending and that of Rejected, so this rules out an accepted
    // ending; the visibility check above covers the rest.
    QCOMPARE(f.dialog->result(), 0);
  }

  void f1_doesNothing() {
    Fixture f;
    QVERIFY(f.Open());
    // Sent to the focused field and then to the window itself, so neither the field nor the dialog
    // may react to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTest::keyClick(f.dialog.get(), Qt::Key_F1);
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(f.tuner.tuned.empty());
  }

  void about_opensFromButtonAndContextMenu() {
    Fixture f;
    QVERIFY(f.Open());
    QCOMPARE(f.dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* item = f.dialog->AboutAction();
    // With ActionsContextMenu Qt builds the menu from the widget's own `actions()`, so being in
    // that list is what puts the entry into the menu.
    QVERIFY(f.dialog->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral("&About Velmora..."));
    QCOMPARE(item->data().toInt(), IDM_ABOUTBOX);

    QCOMPARE(TitleOfModalOpenedBy([&f] { f.Click("IDC_ABOUT"); }), QStringLiteral("About Velmora"));
    // Triggering the action stands in for picking it in the menu, and must open the same box as
    // the button.
    QCOMPARE(TitleOfModalOpenedBy([item] { item->trigger(); }), QStringLiteral("About Velmora"));
    QVERIFY(f.dialog->isVisible());
  }

  // Range 100..103, step 1: upward the end is never tuned, a peak of 1025 holds, 1024 steps.
  void search_tunesShowsAndWraps_drivenThroughTheButtons() {
    Fixture f;
    QVERIFY(f.Open());
    auto* display = Label(*f.dialog, "IDC_FREQ_DISPLAY");
    auto* current = Edit(*f.dialog, "IDC_FREQ_CURRENT");
    auto* level = Find<QProgressBar>(*f.dialog, "IDC_LEVEL");
    // Each change of "Current:" records what the display showed at that moment: the display
    // must already show the new number.
    QStringList shown;
    connect(current, &QLineEdit::textChanged, this,
            [&](const QString& text) { shown << display->text() + QLatin1Char('|') + text; });
    // The leading zero matters: the first tuning is also number 100, and only the change of text
    // from "0100" to "100" makes `textChanged` fire for it. With "100" here the first entry of
    // `shown` would be missing.
    f.SetFields(QStringLiteral("100"), QStringLiteral("103"), QStringLiteral("1"), QStringLiteral("0100"));
    // Filling the fields has itself changed "Current:", so that entry is dropped before the search
    // begins.
    shown.clear();
    QCOMPARE(display->text(), QStringLiteral("000000"));

    f.Click("IDC_SEARCH_UP");         // tunes the field's own value
    QCOMPARE(display->text(), QStringLiteral("100"));
    QVERIFY(f.Level(0));               // 101
    QVERIFY(f.Level(1024));            // a peak of 1024 still steps: 102
    QCOMPARE(level->value(), 1024);
    QVERIFY(f.Level(1025));            // holds
    QCOMPARE(level->value(), 1025);
    QVERIFY(f.Level(32768));           // holds
    QCOMPARE(level->value(), 32768);
    // The hold's hit grows with each block the search holds on, without anyone asking it.
    QCOMPARE(f.dialog->Hits().Count(), std::size_t{1});
    QVERIFY(f.dialog->Hits().At(0).ongoing);
    QCOMPARE(f.dialog->Hits().At(0).blocks, 2);
    QCOMPARE(f.dialog->Hits().At(0).peak, 32768);
    QVERIFY(f.Level(0));               // 103 is the end: wraps to 100
    QVERIFY(f.Level(12));              // 101
    f.Click("IDC_STOP");
    QVERIFY(f.Level(0));               // stopped: the bar moves, nothing is tuned
    QCOMPARE(level->value(), 0);
    f.Click("IDC_SEARCH_DOWN");        // tunes "Current:" (101), then steps down
    QVERIFY(f.Level(0));               // 100 is the start: wraps to 103
    QVERIFY(f.Level(0));               // 102
    f.Click("IDC_TUNE_UP");            // 103, by hand
    f.Click("IDC_TUNE_DOWN");          // 102

    // The wrap is not symmetric. Upward, 103 is replaced by 100; downward, 100 is replaced by 103,
    // so that search does tune the end but not the start. The pair 101, 101 is the last upward
    // step and the first tuning of the downward search.
    const std::vector<std::int32_t> expected{100, 101, 102, 100, 101, 101, 103, 102, 103, 102};
    QCOMPARE(f.tuner.tuned, expected);
    // "Current:" changes with every tuning except a re-tuning of the number it already holds.
    QStringList expectedShown;
    // Of the ten tunings the second 101 leaves the text as it was, so nine entries are expected.
    // The format has the same placeholder twice, and one `arg()` call fills both.
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (i == 0 || expected[i] != expected[i - 1])
        expectedShown << QStringLiteral("%1|%1").arg(expected[i]);
    QCOMPARE(shown, expectedShown);
    QCOMPARE(display->text(), QStringLiteral("102"));
  }

  void lastSearchFrequency_returnsInCurrent_onTheNextRun() {
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("433000"), QStringLiteral("433200"), QStringLiteral("7"), QStringLiteral("433000"));
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Level(0));
    QVERIFY(f.Level(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The first window is gone before the second one reads the store, so nothing it writes on its
    // way out can come later.
    f.dialog.reset();

    RecordingTuner tuner;
    // Shares the store with the first window but has a tuner of its own, as a new run of the
    // program would.
    CVelmoraDlg next(tuner, f.input.Factory(), *f.store);
    next.show();
    // The search tunes 433000 and then takes two steps of 7, which gives 433014. The display is
    // not stored and starts at zeros again.
    QCOMPARE(Edit(next, "IDC_FREQ_CURRENT")->text(), QStringLiteral("433014"));
    QCOMPARE(Edit(next, "IDC_FREQ_STEP")->text(), QStringLiteral("7"));
    QCOMPARE(Label(next, "IDC_FREQ_DISPLAY")->text(), QStringLiteral("000000"));
  }

  void capture_recordsFromTheGivenSource_fromOpenUntilTheEnding() {
    Fixture f;
    QCOMPARE(f.input.Starts(), 0);  // built, not yet shown: nothing records
    QVERIFY(f.Open());
    QCOMPARE(f.input.Starts(), 1);
    QCOMPARE(f.input.LastDeviceId(), kDefaultInputDevice);
    QVERIFY(f.input.Recording());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Checked without waiting: recording has to stop within the ending itself, not at some later
    // event.
    QVERIFY(!f.input.Recording());
    // With no recording running the fake input refuses the block, and the unchanged count of
    // starts shows that the ending did not open the input again.
    QVERIFY(!f.input.PlayBlock(30000));
    QCOMPARE(f.input.Starts(), 1);
  }

  void levelNotification_backlogFromAnotherThread_makesOneStepOnTheWindowThread() {
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("0"));
    f.Click("IDC_SEARCH_UP");
    auto* level = Find<QProgressBar>(*f.dialog, "IDC_LEVEL");
    // Fifty blocks pile up while the window is busy; the newest is quiet.
    std::thread audio([&f] {
      // The older blocks are loud on purpose. If one of them, or the loudest of the backlog, were
      // judged, 20000 is above 1024 and the search would hold; only judging the newest, 700, gives
      // a step.
      for (int i = 0; i < 50; ++i) f.input.PlayBlock(i == 49 ? 700 : 20000);
    });
    // Joined before the window thread runs its event loop again, so all fifty blocks are waiting
    // and none has been handled yet.
    audio.join();
    QCOMPARE(f.tuner.tuned.size(), std::size_t{1});  // queued, not run on the audio thread
    // This wait runs the event loop, which is where the queued wake-ups are delivered.
    QTRY_COMPARE(f.tuner.tuned.size(), std::size_t{2});
    // One more round, so that a surplus step from the remaining wake-ups would show up in the
    // comparison below.
    QCoreApplication::processEvents();
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1}));
    QCOMPARE(level->value(), 700);
    // A wake-up whose block was read on an earlier one judges nothing twice.
    f.dialog->OnProcess();
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1}));

    // The next wake-up is the next step.
    QVERIFY(f.Level(0));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1, 2}));
  }

  // A loud input that stops delivering (its sound server killed) must not look like a hold
  // forever: the bar falls to 0 on its own, which is no block, so the search neither steps nor
  // loses its place, and the status line says why; the next block is judged as usual.
  void levelBar_fallsToZeroWithoutStepping_whenBlocksStopArriving_data() {
    QTest::addColumn<bool>("serverLost");
    QTest::addColumn<QString>("trouble");
    QTest::newRow("sound server lost") << true << QStringLiteral("sound server not reachable");
    QTest::newRow("input stopped") << false << QStringLiteral("no audio from the input");
  }
  void levelBar_fallsToZeroWithoutStepping_whenBlocksStopArriving() {
    QFETCH(bool, serverLost);
    QFETCH(QString, trouble);
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("0"));
    f.Click("IDC_SEARCH_UP");
    auto* level = Find<QProgressBar>(*f.dialog, "IDC_LEVEL");
    auto* status = Label(*f.dialog, "IDC_STATUS");
    QVERIFY(f.Level(0));
    QVERIFY(f.Level(16000));  // holds on 1
    QCOMPARE(level->value(), 16000);
    // Both rows stop delivering blocks in the same way; they differ only in whether the loss of
    // the server is reported, and that decides the words in the status line.
    if (serverLost) QVERIFY(f.input.ReportServerState(false));
    // The ten seconds are only an upper limit: the wait ends as soon as the bar reads 0.
    QTRY_COMPARE_WITH_TIMEOUT(level->value(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Sound input: default \u00b7 ") + trouble, 10000);
    // The click tuned 0, the quiet block stepped to 1 and the loud one held there. Had the fall of
    // the bar been taken for a quiet block, a 2 would follow.
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1}));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("1"));

    if (serverLost) QVERIFY(f.input.ReportServerState(true));
    QVERIFY(f.Level(16000));  // back: still held, the bar shows it again
    QCOMPARE(level->value(), 16000);
    QCOMPARE(status->text(), QStringLiteral("Sound input: default"));
    // A real quiet block ends the hold, and the search goes on from 1 to 2.
    QVERIFY(f.Level(0));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1, 2}));
  }

  // A new recording's first block can be late: the old one-second silence would flash "no
  // audio from the input" at every start. Until the first block it waits for the recording to
  // have gone 2 s; after the first block a second of silence says it, as always.
  void noAudio_waitsForTheFirstBlock_whileTheRecordingIsNew() {
    Fixture f;
    QVERIFY(f.Open());
    auto* status = Label(*f.dialog, "IDC_STATUS");
    // Reports that the recording has begun but delivers no block, which is the state in which the
    // longer limit applies.
    QVERIFY(f.input.ReportRecordingReady());
    QTest::qWait(1200);  // past the one second of silence
    QCOMPARE(status->text(), QStringLiteral("Sound input: default"));
    QVERIFY(f.Level(0));
    // The block just handled is the first one, so from here the one-second limit counts and
    // silence must be reported.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Sound input: default \u00b7 no audio from the input"),
                              10000);
  }

  void noAudio_isSaid_whenTheFirstBlockNeverComes_data() {
    QTest::addColumn<bool>("serverWasAway");
    QTest::newRow("source that never says it records") << false;
    QTest::newRow("server back after being away") << true;
  }
  void noAudio_isSaid_whenTheFirstBlockNeverComes() {
    QFETCH(bool, serverWasAway);
    Fixture f;
    QVERIFY(f.Open());
    auto* status = Label(*f.dialog, "IDC_STATUS");
    const QString plain = QStringLiteral("Sound input: default");
    if (serverWasAway) {
      QVERIFY(f.input.ReportServerState(false));
      // The loss must be seen in the status line before the server returns; otherwise the plain
      // text awaited below could be the one from before the loss.
      QTRY_COMPARE_WITH_TIMEOUT(status->text(), plain + QStringLiteral(" \u00b7 sound server not reachable"), 10000);
      QVERIFY(f.input.ReportServerState(true));
      QVERIFY(f.input.ReportRecordingReady());
      QTRY_COMPARE_WITH_TIMEOUT(status->text(), plain, 10000);  // back, and its recording is new
    }
    // In the first row nothing was ever reported as ready, and the silence must be named all the
    // same. In the second the plain text was seen just before, so this is a new message and not a
    // leftover.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), plain + QStringLiteral(" \u00b7 no audio from the input"), 10000);
  }

  void levelNotification_movesOnlyTheLevel_whileATuningIsInFlight() {
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("0"));
    f.Click("IDC_SEARCH_UP");
    f.tuner.inFlight = true;
    // Both this peak and the next are low enough to step, so only the tuning in flight holds the
    // search back.
    QVERIFY(f.Level(300));
    QVERIFY(f.Level(0));
    QCOMPARE(f.tuner.tuned, std::vector<std::int32_t>{0});
    QCOMPARE(Find<QProgressBar>(*f.dialog, "IDC_LEVEL")->value(), 0);
    // Hand tuning is never held back: it replaces whatever waits to be sent.
    f.Click("IDC_TUNE_UP");
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1}));
    f.tuner.inFlight = false;
    QVERIFY(f.Level(0));
    // The two blocks that arrived meanwhile are not made up for: one quiet block gives one step,
    // from the hand-tuned 1 to 2.
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{0, 1, 2}));
  }

  void accessibleTree_namesEveryControl_andLeavesOutTheHiddenOne() {
    Fixture f;
    QVERIFY(f.Open());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(f.dialog.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), f.dialog->windowTitle());
    // Collected once and used for the rest of the test, so the later checks also show that these
    // nodes follow the widgets as they change.
    const QList<QAccessibleInterface*> tree = AccessibleTree(window);

    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("IDC_SEARCH_DOWN"), QStringLiteral("Search down")},
        {QStringLiteral("IDC_SEARCH_UP"), QStringLiteral("Search up")},
        {QStringLiteral("IDC_STOP"), QStringLiteral("Stop")},
        {QStringLiteral("IDC_TUNE_DOWN"), QStringLiteral("Tune one step down")},
        {QStringLiteral("IDC_TUNE_UP"), QStringLiteral("Tune one step up")},
        {QStringLiteral("IDC_FREQ_START"), QStringLiteral("Start frequency (kHz)")},
        {QStringLiteral("IDC_FREQ_END"), QStringLiteral("End frequency (kHz)")},
        {QStringLiteral("IDC_FREQ_STEP"), QStringLiteral("Step (kHz)")},
        {QStringLiteral("IDC_FREQ_CURRENT"), QStringLiteral("Current frequency (kHz)")},
        {QStringLiteral("IDC_LEVEL"), QStringLiteral("Level")},
        {QStringLiteral("IDC_ABOUT"), QStringLiteral("About")},
        // These two are read out as what they show.
        {QStringLiteral("IDC_STATUS"), QStringLiteral("Sound input: default")},
        {QStringLiteral("IDC_FREQ_DISPLAY"), QStringLiteral("000000")},
    };
    for (const auto& [name, spoken] : expected) {
      QAccessibleInterface* node = NodeOf(tree, name);
      QVERIFY2(node != nullptr, qPrintable(name));
      QCOMPARE(node->text(QAccessible::Name), spoken);
      QVERIFY2(!node->state().invisible, qPrintable(name));
    }
    f.Click("IDC_TUNE_UP");
    // The display's spoken name has to follow the new number; a name fixed when the window was
    // built would still be read as zeros.
    QCOMPARE(NodeOf(tree, QStringLiteral("IDC_FREQ_DISPLAY"))->text(QAccessible::Name),
             Label(*f.dialog, "IDC_FREQ_DISPLAY")->text());

    // The hidden control is not in the tree at all, and nothing in it is invisible.
    QCOMPARE(NodeOf(tree, QStringLiteral("IDC_PROCESS")), nullptr);
    for (QAccessibleInterface* node : tree)
      QVERIFY2(!node->state().invisible, qPrintable(node->object()->objectName()));
    // Leaving a child out shifts the numbers of those after it, so `child()` and `indexOfChild()`
    // must skip the same one. If only one of them did, a later control would be reported one place
    // off.
    for (int i = 0; i < window->childCount(); ++i)
      QCOMPARE(window->indexOfChild(window->child(i)), i);
    // The hidden control can still be asked for its interface directly, and the window has to
    // disown it.
    QCOMPARE(window->indexOfChild(QAccessible::queryAccessibleInterface(Find(*f.dialog, "IDC_PROCESS"))), -1);
  }

  void fieldLabels_areTheirBuddies_andSearchButtonsExplainThemselves() {
    Fixture f;
    QVERIFY(f.Open());
    const QList<QAccessibleInterface*> tree = AccessibleTree(QAccessible::queryAccessibleInterface(f.dialog.get()));
    const QList<QPair<const char*, const char*>> fields{{"IDC_FREQ_START", "Start:"},
                                                        {"IDC_FREQ_END", "End:"},
                                                        {"IDC_FREQ_STEP", "Step:"},
                                                        {"IDC_FREQ_CURRENT", "Current:"}};
    for (const auto& [field, labelText] : fields) {
      QWidget* edit = Find(*f.dialog, field);
      const auto labels = f.dialog->findChildren<QLabel*>(QStringLiteral("IDC_STATIC"));
      // The capture is given its own copy because C++17 does not let a lambda capture a structured
      // binding by name.
      const auto label = std::find_if(labels.begin(), labels.end(), [labelText = labelText](QLabel* l) {
        return l->text() == QString::fromUtf8(labelText);
      });
      QVERIFY2(label != labels.end(), labelText);
      // The buddy is Qt's own link from a label to its field; the relation checked next is what a
      // screen reader gets to see of it.
      QCOMPARE((*label)->buddy(), edit);
      const auto relations = NodeOf(tree, QString::fromUtf8(field))->relations(QAccessible::Label);
      QVERIFY2(std::any_of(relations.begin(), relations.end(),
                           [l = *label](const auto& r) { return r.first->object() == l; }),
               field);
    }
    // The captions are arrows such as ">>" and "<", so each button needs a tip, and no two may
    // share one.
    QStringList tips;
    for (const char* button : {"IDC_SEARCH_DOWN", "IDC_STOP", "IDC_SEARCH_UP", "IDC_TUNE_DOWN", "IDC_TUNE_UP"}) {
      const QString tip = Find(*f.dialog, button)->toolTip();
      QVERIFY2(!tip.isEmpty() && !tips.contains(tip), button);
      tips << tip;
    }
  }

  // A level handled after the window ended would tune a step that the saved "Current:" does
  // not know of.
  void levelNotification_queuedBeforeTheEnd_tunesNothingAfterTheSave_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("Enter") << QStringLiteral("enter");
  }

  void levelNotification_queuedBeforeTheEnd_tunesNothingAfterTheSave() {
    QFETCH(QString, how);
    Fixture f;
    QVERIFY(f.Open());
    f.SetFields(QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("150"));
    f.Click("IDC_SEARCH_UP");
    // Queued only: nothing runs the event loop between these blocks and the key, so the window
    // ends with three of them unread.
    for (int i = 0; i < 3; ++i) QVERIFY(f.input.PlayBlock(0));
    QTest::keyClick(Edit(*f.dialog, "IDC_FREQ_START"),
                    how == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
    QVERIFY(!f.dialog->isVisible());
    // Whatever is still queued is handled now, and a late call by hand changes nothing either.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    f.dialog->OnProcess();
    // 150 comes from the click alone. A queued quiet block judged after the save would add 151,
    // and the stored "Current:" would no longer match the receiver.
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{150}));
    QCOMPARE(f.Saved().current, QStringLiteral("150"));
    QCOMPARE(Edit(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("150"));
  }

  void levelNotification_stillQueued_isDroppedWhenTheWindowGoes() {
    Fixture f;
    QVERIFY(f.Open());
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.input.PlayBlock(0));
    f.dialog.reset();
    QTest::qWait(20);  // the queued call would run here, on a window that no longer exists
    // The one tuning is that of the click; the dropped block would have made it two.
    QCOMPARE(f.tuner.tuned.size(), std::size_t{1});
  }
};

QTEST_MAIN(TestVelmoraDialog)
#include "tst_velmora_dialog.moc"
