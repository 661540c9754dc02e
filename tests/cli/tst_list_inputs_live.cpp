// SPDX-License-Identifier: GPL-3.0-or-later
// --list-inputs against the private test sound server (inputs A, B and C, A the default).
#include <QtTest>

#include <sstream>
#include <string>

#include "ui/command_line.h"

class ListInputsLiveTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listInputs_showsServerInputsInChoiceOrder_withDefaultMarked() {
    std::ostringstream out;
    std::ostringstream err;
    const std::optional<int> status =
        velmora::HandleInformationalOptions({"velmora", "--list-inputs"}, out, err);

    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(QString::fromStdString(err.str()), QString());
    QCOMPARE(QString::fromStdString(out.str()),
             QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                            "  /s0  Velmora-test-input-A  (velmora_in_a, default)\n"
                            "  /s1  Velmora-test-input-B  (velmora_in_b)\n"
                            "  /s2  Velmora-test-input-C  (velmora_in_c)\n"
                            "Without /s0../s4 velmora records from the default input.\n"));
  }
};

QTEST_APPLESS_MAIN(ListInputsLiveTest)
#include "tst_list_inputs_live.moc"
