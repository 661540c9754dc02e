// SPDX-License-Identifier: GPL-3.0-or-later
// What the search window shows of the search's state, offscreen: the running direction's button
// held down, the level bar's hold mark and hold colour, the hang time, and what a screen reader
// is told while the search steps and when it holds, stops or steps on.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "fake_sound_input.h"
#include "settings/search_options_store.h"
#include "settings/settings_store.h"
#include "support/accessibility_recorder.h"
#include "support/ui_test_support.h"
#include "window/level_bar.h"
#include "window/velmora_dialog.h"

using namespace velmora;
using velmora::test::AccessibilityRecorder;
using velmora::test::FakeSoundInput;
using velmora::test::Find;
using velmora::test::Label;
using velmora::test::OpenWindow;
using velmora::test::PlayBlockAndWait;
using velmora::test::RecordingTuner;

namespace {

struct Fixture {
  explicit Fixture(const SearchOptions& options = {}) {
    WriteSearchOptions(*store, options);
    dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), *store);
    up = Find<QPushButton>(*dialog, "IDC_SEARCH_UP");
    down = Find<QPushButton>(*dialog, "IDC_SEARCH_DOWN");
    bar = Find<LevelBar>(*dialog, "IDC_LEVEL");
    display = Label(*dialog, "IDC_FREQ_DISPLAY");
  }

  bool Open(const QString& start = QStringLiteral("100"), const QString& end = QStringLiteral("1000")) {
    if (!OpenWindow(*dialog)) return false;
    velmora::test::SetFields(*dialog, start, end, QStringLiteral("1"), start);
    return true;
  }
  bool Level(int peak) { return PlayBlockAndWait(input, *dialog, peak); }
  void Click(const char* name) { Find<QPushButton>(*dialog, name)->click(); }
  QString HeldButtons() const {
    QString held;
    if (up->isDown()) held += QStringLiteral(">>");
    if (down->isDown()) held += QStringLiteral("<<");
    return held.isEmpty() ? QStringLiteral("none") : held;
  }

  QTemporaryDir dir;
  std::unique_ptr<SettingsStore> store =
      std::make_unique<SettingsStore>(SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))});
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog;
  QPushButton* up = nullptr;
  QPushButton* down = nullptr;
  LevelBar* bar = nullptr;
  QLabel* display = nullptr;
};

SearchOptions WithHold(int holdLevel, int hangTimeMs) {
  SearchOptions options;
  options.holdLevel = holdLevel;
  options.hangTimeMs = hangTimeMs;
  return options;
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  dark.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
  return dark;
}

// Black buttons on a black window, as a high-contrast desktop has them: a style's darker "down"
// face is as black as the rest.
QPalette BlackPalette() {
  QPalette black;
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Dark,
                          QPalette::Shadow, QPalette::HighlightedText})
    black.setColor(role, Qt::black);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Light})
    black.setColor(role, Qt::white);
  black.setColor(QPalette::Highlight, Qt::cyan);
  return black;
}

// A button's face: a point left of its text, clear of its frame.
QColor Face(QWidget& button) {
  const QImage image = button.grab().toImage();
  return image.pixelColor(image.width() / 8, image.height() / 2);
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of the bar's middle column, between rows `top` and `bottom` (inclusive),
// have `colour`.
int PixelsOf(const QImage& image, const QColor& colour, int top, int bottom) {
  int count = 0;
  const int x = image.width() / 2;
  for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
    if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
  return count;
}

// Counts the paint events of the widgets it filters.
struct PaintCounter : QObject {
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
  int count = 0;
};

// Counts the layout requests the widgets it filters are sent.
struct LayoutRequestCounter : QObject {
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return QObject::eventFilter(watched, event);
  }
  int count = 0;
};

}  // namespace

class TestSearchCues : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(AccessibilityRecorder::Activate());
  }

  // Hang time 200 ms: two quiet blocks still hold, the third steps on.
  void cues_followTheSearch_atTheOptionsHoldLevel_data() {
    QTest::addColumn<int>("holdLevel");
    QTest::newRow("default hold level") << 1024;
    QTest::newRow("hold level 20000") << 20000;
  }
  void cues_followTheSearch_atTheOptionsHoldLevel() {
    QFETCH(int, holdLevel);
    Fixture f(WithHold(holdLevel, 200));
    QVERIFY(f.Open());
    QCOMPARE(f.bar->HoldLevel(), holdLevel);
    QCOMPARE(f.HeldButtons(), QStringLiteral("none"));
    QCOMPARE(f.bar->Cue(), LevelCue::None);

    f.Click("IDC_SEARCH_UP");  // 100
    QCOMPARE(f.HeldButtons(), QStringLiteral(">>"));
    QVERIFY(!f.up->isCheckable());
    QVERIFY(f.Level(holdLevel));  // at the hold level: steps, 101
    QCOMPARE(f.bar->Cue(), LevelCue::None);
    QVERIFY(f.Level(holdLevel + 1));  // holds on 101
    QCOMPARE(f.bar->Cue(), LevelCue::Holding);
    QVERIFY(f.Level(0));
    QCOMPARE(f.bar->Cue(), LevelCue::HangTime);
    QCOMPARE(f.bar->value(), 0);
    QVERIFY(f.Level(holdLevel));  // quiet too
    QCOMPARE(f.bar->Cue(), LevelCue::HangTime);
    QVERIFY(f.Level(holdLevel + 1));  // loud again within the hang time
    QCOMPARE(f.bar->Cue(), LevelCue::Holding);
    for (int i = 0; i < 2; ++i) QVERIFY(f.Level(0));
    QCOMPARE(f.bar->Cue(), LevelCue::HangTime);
    QCOMPARE(f.HeldButtons(), QStringLiteral(">>"));
    QVERIFY(f.Level(0));  // past the hang time: 102
    QCOMPARE(f.bar->Cue(), LevelCue::None);
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100, 101, 102}));

    f.Click("IDC_SEARCH_DOWN");  // 101, and down from there
    QCOMPARE(f.HeldButtons(), QStringLiteral("<<"));
    QVERIFY(f.Level(holdLevel + 1));
    QCOMPARE(f.bar->Cue(), LevelCue::Holding);
    f.Click("IDC_TUNE_UP");  // by hand: the search goes on, the hold is over
    QCOMPARE(f.HeldButtons(), QStringLiteral("<<"));
    QCOMPARE(f.bar->Cue(), LevelCue::None);
    QVERIFY(f.Level(holdLevel + 1));
    f.Click("IDC_STOP");
    QCOMPARE(f.HeldButtons(), QStringLiteral("none"));
    QCOMPARE(f.bar->Cue(), LevelCue::None);
    QVERIFY(f.Level(32768));  // stopped: the bar moves, no cue
    QCOMPARE(f.bar->Cue(), LevelCue::None);
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100, 101, 102, 101, 102}));
  }

  // A new hold level from the options window moves the mark at once and holds from the next block.
  void holdMark_moves_whenTheOptionsChangeTheHoldLevel() {
    Fixture f;
    QVERIFY(f.Open());
    const int defaultRow = f.bar->HoldMarkRow();
    QTimer::singleShot(0, [] {
      QWidget* options = QApplication::activeModalWidget();
      if (options == nullptr) return;
      Find<QSpinBox>(*options, "IDC_HOLD_LEVEL")->setValue(16384);
      Find<QPushButton>(*options, "IDOK")->click();
    });
    f.dialog->SearchOptionsAction()->trigger();
    QCOMPARE(f.bar->HoldLevel(), 16384);
    QVERIFY(f.bar->HoldMarkRow() < defaultRow);
    const QRect bar = f.bar->rect();
    QVERIFY2(qAbs(f.bar->HoldMarkRow() - bar.height() / 2) <= 3, qPrintable(QString::number(f.bar->HoldMarkRow())));
    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Level(10000));  // under the new level: steps
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100, 101}));
    QCOMPARE(f.bar->Cue(), LevelCue::None);
  }

  // What is drawn: the mark in the text colour, the hold colour over the style's while holding,
  // the whole bar hatched in the hang time even at level 0; nothing of the hold colour while
  // stepping. The hold colour stands out from the window and from the style's own.
  void levelBar_drawsTheCues_underLightAndDarkPalettes_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void levelBar_drawsTheCues_underLightAndDarkPalettes() {
    QFETCH(bool, dark);
    Fixture f(WithHold(16384, 500));
    if (dark) f.dialog->setPalette(DarkPalette());
    QVERIFY(f.Open());
    const QPalette palette = f.bar->palette();
    const QColor hold = LevelBar::HoldColour(palette);
    QVERIFY2(Contrast(hold, palette.color(QPalette::Window)) >= 3.0,
             qPrintable(QString::number(Contrast(hold, palette.color(QPalette::Window)))));
    QVERIFY(Contrast(hold, palette.color(QPalette::Highlight)) > 1.0);
    QVERIFY(qAbs(hold.hslHue() - palette.color(QPalette::Highlight).hslHue()) > 90);
    const QColor text = palette.color(QPalette::WindowText);
    const int mark = f.bar->HoldMarkRow();
    const int bottom = f.bar->height() - 1;

    QImage image = f.bar->grab().toImage();
    QVERIFY(PixelsOf(image, text, mark, mark + 1) == 2);
    QCOMPARE(PixelsOf(image, hold, 0, bottom), 0);

    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.Level(32768));  // holds
    image = f.bar->grab().toImage();
    QVERIFY(PixelsOf(image, hold, 0, mark - 1) > mark / 2);
    QVERIFY(PixelsOf(image, text, mark, mark + 1) == 2);  // the mark stays on top

    QVERIFY(f.Level(0));  // hang time, at level 0: hatched above and below the mark
    image = f.bar->grab().toImage();
    for (const auto& [top, end] : {std::pair{0, mark - 1}, std::pair{mark + 2, bottom}}) {
      const int hatched = PixelsOf(image, hold, top, end);
      QVERIFY2(hatched > 0 && hatched < end - top, qPrintable(QString::number(hatched)));
    }

    for (int i = 0; i < 5; ++i) QVERIFY(f.Level(0));  // past the hang time: steps on
    QCOMPARE(f.tuner.tuned.size(), std::size_t{2});
    image = f.bar->grab().toImage();
    QCOMPARE(PixelsOf(image, hold, 0, bottom), 0);
  }

  // The held button's face stands out at 3:1 or more from the buttons that are up and from the
  // window, on a light, a dark and an all-black palette, whatever the style makes of "down";
  // let up, it looks as it did before the search.
  void heldButton_standsOut_underEachPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << DarkPalette();
    QTest::newRow("black") << BlackPalette();
  }
  void heldButton_standsOut_underEachPalette() {
    QFETCH(QPalette, palette);
    Fixture f;
    f.dialog->setPalette(palette);
    QVERIFY(f.Open());
    const QImage before = f.up->grab().toImage();

    f.Click("IDC_SEARCH_UP");
    QVERIFY(f.up->isDown());
    const QColor held = Face(*f.up);
    const QColor up = Face(*f.down);
    const QColor window = palette.color(QPalette::Window);
    QVERIFY2(Contrast(held, up) >= 3.0, qPrintable(QStringLiteral("%1 against %2: %3")
                                                       .arg(held.name(), up.name()).arg(Contrast(held, up))));
    QVERIFY2(Contrast(held, window) >= 3.0, qPrintable(QString::number(Contrast(held, window))));

    f.Click("IDC_SEARCH_DOWN");  // the other one takes over
    QCOMPARE(f.up->grab().toImage(), before);
    QVERIFY(Contrast(Face(*f.down), up) >= 3.0);
    f.Click("IDC_STOP");
    QCOMPARE(f.up->grab().toImage(), before);
    QCOMPARE(Face(*f.down), up);
  }

  // The button lets itself up on a release, a drag off it and the focus leaving it; the window
  // holds it down again. It stays a plain push button: Space and a click still search on.
  // A block's level is painted with the window's next paint, once, not at once and again with
  // the display; a screen reader and valueChanged still hear every new level, none twice.
  void level_isPaintedWithTheNextPaint_andTold() {
    Fixture f;
    QVERIFY(f.Open());
    PaintCounter paints;
    f.bar->installEventFilter(&paints);
    QSignalSpy changed(f.bar, &QProgressBar::valueChanged);
    AccessibilityRecorder::Clear();

    f.dialog->ShowLevel(20000);
    QCOMPARE(f.bar->value(), 20000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AccessibilityRecorder::Count(f.bar, QAccessible::ValueChanged), 1);
    QCOMPARE(paints.count, 0);
    QVERIFY(QTest::qWaitFor([&] { return paints.count > 0; }, 2000));

    paints.count = 0;
    f.dialog->ShowLevel(20000);  // the same level: nothing to tell or paint
    f.dialog->ShowLevel(20001);
    f.dialog->ShowLevel(0);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(AccessibilityRecorder::Count(f.bar, QAccessible::ValueChanged), 3);
    QTest::qWait(50);
    QCOMPARE(paints.count, 1);
  }

  // Every step shows a new number in the display and in Current; neither asks the window for a
  // new layout, narrow or wide, and both keep their places.
  void newFrequency_asksForNoNewLayout() {
    Fixture f;
    QVERIFY(f.Open());
    QWidget* current = Find<QWidget>(*f.dialog, "IDC_FREQ_CURRENT");
    const QRect displayPlace = f.display->geometry();
    const QRect currentPlace = current->geometry();
    QCoreApplication::processEvents();
    LayoutRequestCounter requests;
    f.dialog->installEventFilter(&requests);

    f.Click("IDC_SEARCH_UP");
    for (int i = 0; i < 3; ++i) QVERIFY(f.Level(0));
    QCOMPARE(f.display->text(), QStringLiteral("103"));
    for (const std::int32_t kHz : {1, 1999999, 433000}) f.dialog->ShowFrequency(kHz);
    QCoreApplication::processEvents();
    QCOMPARE(f.display->text(), QStringLiteral("433000"));
    QCOMPARE(Find<QLineEdit>(*f.dialog, "IDC_FREQ_CURRENT")->text(), QStringLiteral("433000"));
    QCOMPARE(requests.count, 0);
    QCOMPARE(f.display->geometry(), displayPlace);
    QCOMPARE(current->geometry(), currentPlace);
  }

  void runningButton_staysDown_whateverTheMouseAndFocusDo() {
    Fixture f;
    QVERIFY(f.Open());
    QTest::mouseClick(f.up, Qt::LeftButton);
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100}));
    QTRY_VERIFY(f.up->isDown());
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(f.up);
    QCOMPARE(button->role(), QAccessible::Button);
    QVERIFY(button->state().pressed);
    QVERIFY(!button->state().checkable);

    Find<QWidget>(*f.dialog, "IDC_FREQ_STEP")->setFocus();
    QCoreApplication::processEvents();
    QTRY_VERIFY(f.up->isDown());

    // Pressed, dragged off and let go outside: no click, and the button is down again.
    QTest::mousePress(f.up, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(-20, -20), f.up->mapToGlobal(QPointF(-20, -20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.up, &move);
    QTest::mouseRelease(f.up, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100}));
    QTRY_VERIFY(f.up->isDown());

    f.up->setFocus();
    QTest::keyClick(f.up, Qt::Key_Space);  // on one step, as ever
    QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100, 101}));
    QTRY_VERIFY(f.up->isDown());
    QVERIFY(!f.down->isDown());

    // The other direction's button, clicked by the mouse, takes over.
    QTest::mouseClick(f.down, Qt::LeftButton);
    QTRY_VERIFY(f.down->isDown());
    QVERIFY(!f.up->isDown());
    QVERIFY(!button->state().pressed);
  }

  // A button that is down takes Esc for itself; the held one must not keep the window open.
  void escape_endsTheWindow_withTheFocusOnTheHeldButton_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("Enter presses it, then Esc") << QStringLiteral("enter");
  }
  void escape_endsTheWindow_withTheFocusOnTheHeldButton() {
    QFETCH(QString, key);
    Fixture f;
    QVERIFY(f.Open());
    QTest::mouseClick(f.up, Qt::LeftButton);
    QTRY_VERIFY(f.up->isDown());
    QCOMPARE(QApplication::focusWidget(), f.up);
    if (key == QLatin1String("enter")) {
      QTest::keyClick(f.up, Qt::Key_Return);
      QCOMPARE(f.tuner.tuned, (std::vector<std::int32_t>{100, 101}));
      QCoreApplication::processEvents();
    }
    QSignalSpy finished(f.dialog.get(), &QDialog::finished);
    QTest::keyClick(f.up, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QVERIFY(!f.dialog->isVisible());
  }

  // While the search steps, the display's frequency is told at most once a second (the last
  // one still told); a hold, its end and a stop are each told at once, once, as a new
  // description and a state change.
  void screenReader_isToldTheState_notEveryStep() {
    Fixture f;
    QVERIFY(f.Open());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(f.display);
    QVERIFY(node != nullptr);
    AccessibilityRecorder::Clear();
    QElapsedTimer elapsed;
    elapsed.start();
    f.Click("IDC_SEARCH_UP");
    for (int i = 0; i < 30; ++i) QVERIFY(f.Level(0));
    const qint64 ms = elapsed.elapsed();
    QCOMPARE(f.display->text(), QStringLiteral("130"));
    const int told = AccessibilityRecorder::Count(f.display, QAccessible::NameChanged);
    QVERIFY2(told >= 1 && told <= 1 + ms / 1000, qPrintable(QStringLiteral("%1 in %2 ms").arg(told).arg(ms)));
    QCOMPARE(node->text(QAccessible::Description), QStringLiteral("Searching up"));
    QVERIFY(node->state().busy && node->state().animated);
    QTRY_COMPARE_WITH_TIMEOUT(node->text(QAccessible::Name), QStringLiteral("130"), 5000);

    struct Expected {
      const char* what;
      QString description;
      bool busy, animated;
    };
    const auto check = [&](const Expected& expected) {
      QCOMPARE(AccessibilityRecorder::Count(f.display, QAccessible::DescriptionChanged), 1);
      QCOMPARE(AccessibilityRecorder::StateChanges(f.display).size(), 1);
      QCOMPARE(node->text(QAccessible::Description), expected.description);
      QCOMPARE(node->state().busy, expected.busy);
      QCOMPARE(node->state().animated, expected.animated);
      QCOMPARE(node->text(QAccessible::Name), f.display->text());
    };

    AccessibilityRecorder::Clear();
    QVERIFY(f.Level(5000));  // holds on 130
    check({"hold", QStringLiteral("Holding on 130 kHz"), true, false});
    QVERIFY(f.Level(6000));  // the hold goes on: nothing new
    QCOMPARE(AccessibilityRecorder::Count(f.display, QAccessible::DescriptionChanged), 1);

    AccessibilityRecorder::Clear();
    QVERIFY(f.Level(0));  // the hold ends: 131
    check({"hold's end", QStringLiteral("Searching up"), true, true});
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("131"));

    AccessibilityRecorder::Clear();
    f.Click("IDC_STOP");
    check({"stop", QStringLiteral("Stopped"), false, false});

    AccessibilityRecorder::Clear();
    for (int i = 0; i < 3; ++i) QVERIFY(f.Level(i * 10000));  // stopped: the level only
    f.Click("IDC_TUNE_UP");  // by hand while stopped: told at once
    QCOMPARE(AccessibilityRecorder::Count(f.display, QAccessible::NameChanged), 1);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("132"));
    QCOMPARE(AccessibilityRecorder::Count(f.display, QAccessible::DescriptionChanged), 0);
  }
};

QTEST_MAIN(TestSearchCues)
#include "tst_search_cues.moc"
