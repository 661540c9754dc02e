// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver link through the real hidapi, against fake dongles that umockdev presents as
// hidraw devices. Runs under umockdev-wrapper.
#include <QtTest>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "fake_dongles.h"
#include "receiver/frequency_command.h"
#include "receiver/hidapi_transport.h"
#include "receiver/receiver.h"
#include "receiver/receiver_worker.h"

using namespace std::chrono_literals;
using velmora::fake::Decoy;
using velmora::fake::Dongle;
using velmora::fake::DongleBehaviour;
using velmora::fake::FakeDongles;

namespace {

// Copies the fixed-size report into a vector so that QCOMPARE can set it against the recorded
// bytes. The bytes come from the library's own encoder, so a match shows that they arrived as
// encoded, not that the encoding itself is right.
std::vector<std::uint8_t> ExpectedReport(std::int32_t frequency) {
  const velmora::HidReport report = velmora::SetFrequencyReport(frequency);
  return {report.begin(), report.end()};
}

// Collects what is written to standard error while it lives.
class StderrCapture {
 public:
  // Keeps a duplicate of the real standard error in m_saved before descriptor 2 is pointed at the
  // temporary file; without it Restore() would have nothing to go back to.
  StderrCapture() : m_file(std::tmpfile()), m_saved(::dup(STDERR_FILENO)) {
    // Text buffered before the capture goes to the real standard error, not into the file.
    std::fflush(stderr);
    ::dup2(::fileno(m_file), STDERR_FILENO);
  }
  ~StderrCapture() {
    // Also runs when a failed check leaves the test early, so later output reaches the real
    // standard error again.
    Restore();
    std::fclose(m_file);
  }
  // Reading ends the capture: what is written to standard error after this call is no longer
  // collected.
  std::string Text() {
    Restore();
    std::string text;
    // Descriptor 2 was a duplicate of the file's own and shared its offset, which now stands
    // behind the last text written.
    std::rewind(m_file);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, m_file) != nullptr) text += buffer;
    return text;
  }

 private:
  void Restore() {
    // Text() and the destructor both come here; -1 marks the work as done, so the second call
    // neither redirects nor closes again.
    if (m_saved < 0) return;
    // Must come before the switch back, or text still buffered would miss the file.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
  }
  std::FILE* m_file;
  int m_saved;
};

}  // namespace

// Each test sets up its own FakeDongles; the index passed to its methods is the device's place in
// the list given to the constructor. The tests then judge by what the fake devices saw: reports
// received, times opened and handles still open.
class TestReceiverHidapi : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();

  void tuneReceiver_writesTheReportThroughHidapi_andClosesTheDongle();
  void tuneReceiver_reportsDongleResultByte_data();
  void tuneReceiver_reportsDongleResultByte();
  void worker_tunesThroughHidapi_andStopsWithinTheBound_whenAWriteIsHeld();
  void tuneReceiver_tunesOnlyTheFirstDongle_whenTwoAreAttached();
  void tuneReceiver_neverOpensOtherHidDevices_data();
  void tuneReceiver_neverOpensOtherHidDevices();
  void tuneReceiver_writesNothing_whenNoDongleIsAttached();
  void tuneReceiver_returnsWithinBound_whenDongleNeverAnswers();
  void tuneReceiver_leavesNothingOpen_andSaysOnce_whenPermissionIsDenied();
  void tuneReceiver_findsTheDongleAgain_whenItIsReplugged();
  void hidapiTransport_enumeratesAllDevicesWithHardwareIds();
};

void TestReceiverHidapi::initTestCase() {
  // QtTest runs this slot first and skips all the tests when it fails, so nothing here runs
  // without the fake devices in place.
  QVERIFY2(FakeDongles::UnderUmockdev(), "run this test under umockdev-wrapper");
}

void TestReceiverHidapi::tuneReceiver_writesTheReportThroughHidapi_andClosesTheDongle() {
  FakeDongles dongles({Dongle()});

  velmora::TuneReceiver(433000);

  QCOMPARE(dongles.ReportCount(0), std::size_t{1});
  const std::vector<std::uint8_t> written = dongles.Reports(0)[0].bytes;
  QCOMPARE(written, ExpectedReport(433000));
  // A literal on purpose: ExpectedReport() would change along with the encoder, this byte would
  // not.
  QCOMPARE(written[1], std::uint8_t{0x64});
  QCOMPARE(dongles.OpenCount(0), std::size_t{1});
  // Checked straight after the call, so the handle has to be closed by the time TuneReceiver()
  // returns.
  QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_reportsDongleResultByte_data() {
  QTest::addColumn<QByteArray>("reply");  // the full 65-byte reply, report ID first
  QTest::addColumn<int>("result");

  QByteArray plain(65, '\0');
  // The result is at index 2 of the reply, after the report ID and one more byte.
  plain[2] = '\x2A';
  QTest::newRow("result byte alone") << plain << 0x2A;
  // Neighbours differ so a reader that is one byte off is caught.
  QByteArray busy(65, '\x55');
  busy[0] = '\0';
  busy[1] = '\x11';
  // Above 0x7F, so a result read as a signed byte would come out as -61 instead of 195.
  busy[2] = '\xC3';
  busy[3] = '\x33';
  QTest::newRow("among other bytes") << busy << 0xC3;
  // A result of 0 is still an answer: the outcome must be Tuned in this row as well.
  QTest::newRow("zero result") << QByteArray(65, '\0') << 0;
}

void TestReceiverHidapi::tuneReceiver_reportsDongleResultByte() {
  QFETCH(QByteArray, reply);
  QFETCH(int, result);
  FakeDongles dongles({Dongle()});
  dongles.SetReply(0, std::vector<std::uint8_t>(reply.begin(), reply.end()));

  const velmora::TuningReport report = velmora::TuneReceiver(145500);

  QCOMPARE(report.outcome, velmora::TuningOutcome::Tuned);
  QCOMPARE(int{report.result}, result);
  QCOMPARE(dongles.Reports(0).at(0).bytes, ExpectedReport(145500));
}

// The program's own path: its worker on hidapi. A write the dongle holds keeps the thread in
// the kernel past the stop's bound; the tuning waiting behind it is dropped, and the thread ends
// once the write returns, leaving nothing open.
void TestReceiverHidapi::worker_tunesThroughHidapi_andStopsWithinTheBound_whenAWriteIsHeld() {
  FakeDongles dongles({Dongle()});
  // The report sink uses these from the worker's thread, so they are declared outside the block
  // that ends the worker's life.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<velmora::TuningReport> reports;
  const auto waitForReports = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return reports.size() >= count; });
  };
  {
    velmora::ReceiverWorker worker([&](const velmora::TuningReport& report) {
      {
        std::lock_guard lock(mutex);
        reports.push_back(report);
      }
      changed.notify_all();
    });
    worker.Request(433000);
    QVERIFY(waitForReports(1));
    QCOMPARE(reports[0].outcome, velmora::TuningOutcome::Tuned);

    dongles.HoldWrites(0);
    worker.Request(433025);
    // The count includes the first tuning, so 2 means that 433025 has reached the dongle. Asking
    // for 433050 any earlier could replace 433025 while it was still waiting, instead of queueing
    // behind its write.
    QVERIFY(dongles.WaitForReports(0, 2, 10000ms));
    worker.Request(433050);  // waits behind the held write
    QVERIFY(!worker.Stop());
    dongles.ReleaseWrites(0);
    // Stop() may be called again after it gave up; it returns true once the thread has ended,
    // which can take a moment after the release.
    QTRY_VERIFY_WITH_TIMEOUT(worker.Stop(), 10000);
  }
  // Only 433000 was reported: the held tuning reached the dongle, but its report is not delivered
  // after the stop. The worker is gone by now, so the list is read without the lock.
  QCOMPARE(reports.size(), std::size_t{1});
  QCOMPARE(dongles.ReportCount(0), std::size_t{2});
  QCOMPARE(dongles.Reports(0)[1].bytes, ExpectedReport(433025));
  QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_tunesOnlyTheFirstDongle_whenTwoAreAttached() {
  FakeDongles dongles({Dongle(1), Dongle(2)});

  // Three tunings, so a choice of dongle that changed from call to call would show.
  for (int f : {433000, 433025, 433050}) velmora::TuneReceiver(f);

  QCOMPARE(dongles.ReportCount(0), std::size_t{3});
  QCOMPARE(dongles.Reports(0).back().bytes, ExpectedReport(433050));
  QCOMPARE(dongles.ReportCount(1), std::size_t{0});
  QCOMPARE(dongles.OpenCount(1), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_neverOpensOtherHidDevices_data() {
  QTest::addColumn<bool>("dongleFilter");  // the program's transport, or one that lists all
  QTest::addColumn<quint16>("decoyVendor");
  QTest::newRow("program's transport, decoy listed first") << true << quint16{0x0001};
  QTest::newRow("unfiltered transport, decoy listed first") << false << quint16{0x0001};
  // The dongle's vendor ID, 0x04D8, lies between this one and 0x0001, so picking the lowest or the
  // highest ID would be caught too.
  QTest::newRow("unfiltered transport, decoy with high ids first") << false << quint16{0xFFFF};
}

void TestReceiverHidapi::tuneReceiver_neverOpensOtherHidDevices() {
  QFETCH(bool, dongleFilter);
  QFETCH(quint16, decoyVendor);
  // The first decoy has the dongle's product ID under another vendor, the second its vendor ID
  // with another product. Matching on just one of the two IDs would open a decoy.
  FakeDongles dongles({Decoy(decoyVendor, 0xFB56), Decoy(0x04D8, 0x000A), Dongle()});
  // To hidapi an ID of 0 matches any device, so in the unfiltered rows the decoys are listed and
  // TuneReceiver() itself has to pass them over.
  velmora::HidapiTransport transport(dongleFilter ? velmora::kDongleVendorId : 0,
                                     dongleFilter ? velmora::kDongleProductId : 0);

  velmora::TuneReceiver(transport, 433000);

  QCOMPARE(dongles.OpenCount(0), std::size_t{0});
  QCOMPARE(dongles.OpenCount(1), std::size_t{0});
  // Shows that the tuning did happen; otherwise the two zeros above would prove nothing.
  QCOMPARE(dongles.ReportCount(2), std::size_t{1});
}

void TestReceiverHidapi::tuneReceiver_writesNothing_whenNoDongleIsAttached() {
  FakeDongles dongles({Decoy()});
  velmora::HidapiTransport all;
  const auto start = std::chrono::steady_clock::now();

  velmora::TuneReceiver(433000);
  // This transport lists the decoy, so finding no dongle is decided by the matching, not by an
  // empty list.
  velmora::TuneReceiver(all, 433000);

  QVERIFY(std::chrono::steady_clock::now() - start < 1s);
  QCOMPARE(dongles.OpenCount(0), std::size_t{0});
  QCOMPARE(dongles.ReportCount(0), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_returnsWithinBound_whenDongleNeverAnswers() {
  FakeDongles dongles({Dongle(1, DongleBehaviour::NeverAnswers)});
  const auto start = std::chrono::steady_clock::now();

  velmora::TuneReceiver(433000);

  QVERIFY(std::chrono::steady_clock::now() - start < 1s);
  // A missing answer must not lead to a second write.
  QCOMPARE(dongles.ReportCount(0), std::size_t{1});
  QCOMPARE(dongles.Reports(0)[0].bytes, ExpectedReport(433000));
  QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_leavesNothingOpen_andSaysOnce_whenPermissionIsDenied() {
  // The second dongle is never tried: the first match decides.
  FakeDongles dongles({Dongle(1, DongleBehaviour::RefusesOpen), Dongle()});
  StderrCapture stderrText;

  velmora::TuneReceiver(433000);
  velmora::TuneReceiver(433025);

  // Text() also puts standard error back, so the messages of the checks below are not swallowed by
  // the capture.
  const QString text = QString::fromStdString(stderrText.Text());
  // One line for two refused tunings.
  QCOMPARE(text.count('\n'), 1);
  // The path is fixed in the text, so the refusing dongle has to be the first hidraw device. The
  // line may go on after the rule's name.
  QVERIFY2(text.startsWith("velmora: no permission to open the receiver dongle at /dev/hidraw0; "
                           "install the udev rule 70-velmora.rules"),
           qPrintable(text));
  QCOMPARE(dongles.OpenHandles(0), std::size_t{0});
  QCOMPARE(dongles.OpenCount(1), std::size_t{0});
  QCOMPARE(dongles.ReportCount(1), std::size_t{0});
}

void TestReceiverHidapi::tuneReceiver_findsTheDongleAgain_whenItIsReplugged() {
  FakeDongles dongles({Dongle()});

  dongles.Remove(0);
  velmora::TuneReceiver(433000);
  QCOMPARE(dongles.ReportCount(0), std::size_t{0});

  dongles.Add(0);
  // Fails if the tuning before it left a lasting record that no dongle is there.
  velmora::TuneReceiver(433025);
  QCOMPARE(dongles.ReportCount(0), std::size_t{1});
  QCOMPARE(dongles.Reports(0)[0].bytes, ExpectedReport(433025));
}

void TestReceiverHidapi::hidapiTransport_enumeratesAllDevicesWithHardwareIds() {
  // The last decoy shares the dongle's vendor ID, so a filter on the vendor alone would list two
  // devices below.
  FakeDongles dongles({Decoy(0x046D, 0xC52B), Dongle(), Decoy(0x04d8, 0x00df)});
  velmora::HidapiTransport all;
  velmora::HidapiTransport onlyDongles(velmora::kDongleVendorId, velmora::kDongleProductId);

  const std::vector<velmora::HidDeviceEntry> everything = all.Enumerate();
  QCOMPARE(everything.size(), std::size_t{3});
  // IDs are written in upper-case hex padded to four digits: 0x00DF becomes 00DF.
  QCOMPARE(everything[0].hardwareId, std::string("HID\\VID_046D&PID_C52B"));
  QCOMPARE(everything[1].hardwareId, std::string("HID\\VID_04D8&PID_FB56"));
  QCOMPARE(everything[2].hardwareId, std::string("HID\\VID_04D8&PID_00DF"));
  QCOMPARE(everything[1].path, dongles.DevicePath(1));

  const std::vector<velmora::HidDeviceEntry> filtered = onlyDongles.Enumerate();
  QCOMPARE(filtered.size(), std::size_t{1});
  QCOMPARE(filtered[0].path, dongles.DevicePath(1));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReceiverHidapi)
#include "tst_receiver_hidapi.moc"
