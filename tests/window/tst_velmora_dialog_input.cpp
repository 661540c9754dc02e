// SPDX-License-Identifier: GPL-3.0-or-later
// The status line of a window started with "/s1": it names the chosen input by number at
// once, and by the name the capture reports once the capture knows it, without waiting.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_sound_input.h"
#include "settings/settings_store.h"
#include "window/velmora_dialog.h"
#include "support/ui_test_support.h"

using namespace velmora;
using velmora::test::FakeSoundInput;
using velmora::test::Label;
using velmora::test::RecordingTuner;

Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// What the command line "velmora /s1" chooses.
ProgramOptions InputOneChosen() {
  ProgramOptions options;
  options.input = ChooseDevice({"velmora", "/s1"});
  return options;
}

struct Fixture {
  QTemporaryDir dir;
  SettingsStore store{SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))}};
  RecordingTuner tuner;
  FakeSoundInput input;
  std::unique_ptr<CVelmoraDlg> dialog = std::make_unique<CVelmoraDlg>(tuner, input.Factory(), store, InputOneChosen());

  bool Open() {
    dialog->show();
    return QTest::qWaitForWindowExposed(dialog.get());
  }
  QString Status() const { return Label(*dialog, "IDC_STATUS")->text(); }
};

}  // namespace

class TestVelmoraDialogInput : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QCOMPARE(InputOneChosen().input.deviceId, 1); }

  void status_namesTheInputByNumber_untilTheCaptureAnswers_data() {
    QTest::addColumn<std::optional<std::string>>("answer");
    QTest::addColumn<QString>("status");
    QTest::newRow("input found") << std::optional<std::string>("Velmora — Empfänger (USB)")
                                 << QStringLiteral("Sound device: Velmora — Empfänger (USB)");
    QTest::newRow("no such input") << std::optional<std::string>()
                                   << QStringLiteral("Sound device: input 1 not found");
  }
  void status_namesTheInputByNumber_untilTheCaptureAnswers() {
    QFETCH(std::optional<std::string>, answer);
    QFETCH(QString, status);
    Fixture f;
    QVERIFY(f.Open());
    QCOMPARE(f.input.LastDeviceId(), 1);
    QCOMPARE(f.Status(), QStringLiteral("Sound device: input 1"));
    QCoreApplication::processEvents();
    QCOMPARE(f.Status(), QStringLiteral("Sound device: input 1"));  // nobody answered yet

    // Answered on a thread of the capture's own, as a sound server's answer comes.
    bool answered = false;
    std::thread capture([&f, &answered, answer] { answered = f.input.AnswerChosenInput(answer); });
    capture.join();
    QVERIFY(answered);
    QTRY_COMPARE(f.Status(), status);
  }

  // The answer travels apart from the levels: a flood of blocks around it does not lose it.
  void status_takesTheAnswer_amidALevelFlood() {
    Fixture f;
    QVERIFY(f.Open());
    bool answered = false;
    std::thread capture([&f, &answered] {
      for (int i = 0; i < 200; ++i) f.input.PlayBlock(i % 2 == 0 ? 0 : 5000);
      answered = f.input.AnswerChosenInput(std::string("Input B"));
      for (int i = 0; i < 200; ++i) f.input.PlayBlock(0);
    });
    capture.join();
    QVERIFY(answered);
    QTRY_COMPARE(f.Status(), QStringLiteral("Sound device: Input B"));
  }

  void status_keepsTheNumber_whenTheWindowEndsBeforeAnyAnswer() {
    Fixture f;
    QVERIFY(f.Open());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.input.AnswerChosenInput(std::string("too late")));
    QCoreApplication::processEvents();
    QCOMPARE(f.Status(), QStringLiteral("Sound device: input 1"));
  }

  void status_saysNotFound_whenTheCaptureCannotStart() {
    QTemporaryDir dir;
    SettingsStore store{SettingsStore::IniFile{dir.filePath(QStringLiteral("velmora.conf"))}};
    RecordingTuner tuner;
    CVelmoraDlg dialog(tuner, CaptureSourceFactory{}, store, InputOneChosen());  // no source to record through
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(Label(dialog, "IDC_STATUS")->text(), QStringLiteral("Sound device: input 1 not found"));
  }
};

QTEST_MAIN(TestVelmoraDialogInput)
#include "tst_velmora_dialog_input.moc"
