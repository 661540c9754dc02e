// SPDX-License-Identifier: GPL-3.0-or-later
// The informational options: which command lines ask for them, what they print, and
// --list-inputs without a sound server (this test runs with PULSE_SERVER pointing nowhere).
#include <QtTest>

#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "app/command_line.h"

using velmora::InformationalOption;

// QTest::addColumn and QFETCH need these types known to Qt's meta-type system. The macro has to
// stand outside any namespace and ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<velmora::SoundInputInfo>)

namespace {

// What one call to HandleInformationalOptions left behind. An empty status means that no
// informational option was handled and the program is to start; a value is the exit status.
struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// String streams take the place of standard output and standard error, so a test can check both
// the text and which of the two it went to.
Outcome Handle(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const std::optional<int> status = velmora::HandleInformationalOptions(arguments, out, err);
  return {status, out.str(), err.str()};
}

// Builds one entry of an input list. The index is the number shown after /s, so the listing tests
// pass it explicitly instead of relying on the place in the vector.
velmora::SoundInputInfo Input(int index, std::string name, std::string description, bool isDefault) {
  return {index, std::move(name), std::move(description), isDefault};
}

}  // namespace

// The tests pass whole argument lists, program path first, to the parsing functions and compare
// the results. Rows are kept in the _data slots and there are no members, so tests do not depend
// on each other's order.
class CommandLineTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findInformationalOption_triggersOnlyOnWholeArguments_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<int>("expected");  // -1: none

    // The option is carried as an int, which spares the enum a meta-type declaration of its own;
    // -1 stands for an empty optional.
    const int none = -1;
    const int help = static_cast<int>(InformationalOption::Help);
    const int version = static_cast<int>(InformationalOption::Version);
    const int list = static_cast<int>(InformationalOption::ListInputs);
    using Args = std::vector<std::string>;
    QTest::newRow("no arguments") << Args{"velmora"} << none;
    // Not even a program path is present, so the search cannot take for granted that element 0
    // exists.
    QTest::newRow("empty argv") << Args{} << none;
    QTest::newRow("input choice only") << Args{"velmora", "/s2"} << none;
    QTest::newRow("unknown option") << Args{"velmora", "--demo"} << none;
    QTest::newRow("--help") << Args{"velmora", "--help"} << help;
    QTest::newRow("-h") << Args{"velmora", "-h"} << help;
    QTest::newRow("--version") << Args{"velmora", "--version"} << version;
    QTest::newRow("--list-inputs") << Args{"velmora", "--list-inputs"} << list;
    QTest::newRow("after other arguments") << Args{"velmora", "x", "--version"} << version;
    QTest::newRow("after an input choice") << Args{"velmora", "/s1", "--list-inputs"} << list;
    // The place on the command line decides, not a ranking among the options: --version comes
    // first and wins over --help.
    QTest::newRow("first of two wins") << Args{"velmora", "--version", "--help"} << version;
    // The shell can deliver an argument with a space in it. It contains the option's text but is
    // not equal to it, so it does not count.
    QTest::newRow("inside one argument") << Args{"velmora", "x --version"} << none;
    QTest::newRow("with a value") << Args{"velmora", "--help=all"} << none;
    QTest::newRow("single dash long") << Args{"velmora", "-help"} << none;
    QTest::newRow("upper case") << Args{"velmora", "--VERSION"} << none;
    QTest::newRow("windows style") << Args{"velmora", "/?"} << none;
    QTest::newRow("-v is not version") << Args{"velmora", "-v"} << none;
    // Element 0 is the program path and is not examined, even when it is spelled like an option.
    QTest::newRow("program path itself") << Args{"--help"} << none;
    QTest::newRow("trailing space") << Args{"velmora", "--help "} << none;
    // --hits takes the next argument as its file whatever that looks like, so this --help is a
    // file name.
    QTest::newRow("file named after --hits") << Args{"velmora", "--hits", "--help"} << none;
    // Once h.csv has been taken as the file, the search goes on behind it and finds -h.
    QTest::newRow("after a hits file") << Args{"velmora", "--hits", "h.csv", "-h"} << help;
  }
  void findInformationalOption_triggersOnlyOnWholeArguments() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, expected);

    const std::optional<InformationalOption> option = velmora::FindInformationalOption(arguments);
    QCOMPARE(option ? static_cast<int>(*option) : -1, expected);
    // Whatever does not ask for information must leave the program to start, silently.
    if (expected == -1) {
      // Only rows that expect none go on to Handle. The --list-inputs rows end at the comparison
      // above, so this test does not ask for the sound server.
      const Outcome outcome = Handle(arguments);
      QVERIFY(!outcome.status);
      QVERIFY(outcome.out.empty());
      QVERIFY(outcome.err.empty());
    }
  }

  // The version alone on the first line, the address the build was configured with on the next.
  void version_printsNameAndProjectVersion_thenTheWebAddress() {
    const Outcome outcome = Handle({"velmora", "--version"});
    QCOMPARE(outcome.status, std::optional<int>(0));
    // The version is written out here, so a new project version needs this line changed with it.
    // Starting from a std::string makes + join text instead of working on pointers.
    QCOMPARE(outcome.out, std::string("velmora 1.0.0.1\nCheck new versions at ") + VELMORA_CONFIGURED_WEB_ADDRESS + "\n");
    QVERIFY(outcome.err.empty());
  }

  void help_explainsEveryOptionAndTheInputChoice() {
    const Outcome outcome = Handle({"velmora", "-h"});
    QCOMPARE(outcome.status, std::optional<int>(0));
    QVERIFY(outcome.err.empty());
    const QString help = QString::fromStdString(outcome.out);
    QVERIFY(help.startsWith(QLatin1String("Usage: velmora")));
    // These are fragments, not the full text: the wording around them may change, but each must
    // stay in the help. They cover both spellings of options that take a file or folder, and the
    // rules and settings files.
    for (const char* text : {"/s0", "/s4", "--hits FILE", "--hits=FILE", "--channels FILE", "--record DIR", "--record=DIR",
                             "--rigctl[=PORT]", "--rigctl-listen=ADDR",
                             "--listen", "ListenTo=", "no authentication", "--help", "--version", "--list-inputs", "default input",
                             "70-velmora.rules",
                             "Local AppWizard-Generated Applications/velmora.conf"}) {
      // The fragment is passed as the message, so a failure names the one that is missing.
      QVERIFY2(help.contains(QLatin1String(text)), text);
    }
    // A terminal of 80 columns shows it without wrapping.
    for (const QString& line : help.split(QLatin1Char('\n'))) QVERIFY2(line.size() <= 80, qPrintable(line));
  }

  void hitsOption_namesFileAndIsLeftOutOfInputChoice_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<QString>("expectedFile");  // empty: none
    QTest::addColumn<int>("expectedInput");     // -1: the default input

    using Args = std::vector<std::string>;
    QTest::newRow("no option") << Args{"velmora", "/s2"} << QString() << 2;
    // The path contains /s1, yet the default input is expected: the file has to be taken out
    // before the input is chosen.
    QTest::newRow("path looks like an input") << Args{"velmora", "--hits", "/home/u/s1/hits.csv"}
                                              << "/home/u/s1/hits.csv" << -1;
    QTest::newRow("input chosen beside it") << Args{"velmora", "--hits", "/s1/h.csv", "/s3"}
                                            << "/s1/h.csv" << 3;
    // The /s0 behind --hits is its file, so it does not replace the /s4 chosen earlier.
    QTest::newRow("input chosen before it") << Args{"velmora", "/s4", "--hits", "/s0"} << "/s0" << 4;
    // The first file counts, but the second --hits still takes its argument. That is why /s2 is
    // not an input choice and the default remains.
    QTest::newRow("first of two files") << Args{"velmora", "--hits", "a.csv", "--hits", "/s2"}
                                        << "a.csv" << -1;
    // Without a next argument there is no file, and the option must not disturb the /s1 before it.
    QTest::newRow("last argument names no file") << Args{"velmora", "/s1", "--hits"} << QString() << 1;
    QTest::newRow("with =") << Args{"velmora", "--hits=/x/s1/h.csv"} << "/x/s1/h.csv" << -1;
    QTest::newRow("with = beside an input") << Args{"velmora", "/s2", "--hits=/s1"} << "/s1" << 2;
    QTest::newRow("with = and the other form") << Args{"velmora", "--hits=a.csv", "--hits", "/s3"} << "a.csv" << -1;
    // The form with = never reaches for the next argument, even when its value is empty, so /s4
    // stays an input choice.
    QTest::newRow("= alone names no file") << Args{"velmora", "--hits=", "/s4"} << QString() << 4;
    // As element 0 this is the program path; it takes no file, and /s1 is left to choose the
    // input.
    QTest::newRow("program path is no option") << Args{"--hits", "/s1"} << QString() << 1;
  }
  void hitsOption_namesFileAndIsLeftOutOfInputChoice() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(QString, expectedFile);
    QFETCH(int, expectedInput);

    const std::optional<std::string> file = velmora::FindHitsFile(arguments);
    // No file is compared as an empty string, which is what the rows give when they expect none.
    QCOMPARE(file ? QString::fromStdString(*file) : QString(), expectedFile);
    // The choice takes two steps: InputChoiceArguments drops the options together with their
    // values, then ChooseDevice reads what is left.
    const velmora::DeviceChoice choice =
        velmora::ChooseDevice(velmora::InputChoiceArguments(arguments));
    // Rows write -1 for the default, so they do not depend on the value of kDefaultInputDevice.
    QCOMPARE(choice.deviceId, expectedInput == -1 ? velmora::kDefaultInputDevice : expectedInput);
    // What the window is handed holds the same file and input, read once at start-up.
    const velmora::ProgramOptions options = velmora::ParseProgramOptions(arguments);
    QCOMPARE(options.hitsFile ? QString::fromStdString(*options.hitsFile) : QString(), expectedFile);
    QCOMPARE(options.input.deviceId, choice.deviceId);
    // The status text is compared with that of the direct choice above, not with fixed words, so
    // this checks that both ways agree.
    QCOMPARE(options.input.statusText, choice.statusText);
  }

  // --rigctl, --rigctl=PORT, --rigctl-listen=ADDR: what the window is handed, the line a wrong
  // value gives (the program then starts nothing), and that none of them chooses an input.
  void rigctlOptions_chooseRemoteControl_orSayWhatIsWrong_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<int>("port");           // -1: no remote control
    QTest::addColumn<QString>("address");    // empty: the loopback addresses
    QTest::addColumn<QString>("error");      // empty: none
    QTest::addColumn<int>("expectedInput");  // -1: the default input

    using Args = std::vector<std::string>;
    QTest::newRow("none") << Args{"velmora", "/s2"} << -1 << QString() << QString() << 2;
    // Without a value the port is 4532, and the empty address stands for loopback.
    QTest::newRow("default port") << Args{"velmora", "--rigctl"} << 4532 << QString() << QString() << -1;
    QTest::newRow("port") << Args{"velmora", "--rigctl=7356"} << 7356 << QString() << QString() << -1;
    // 65535 is the largest port accepted; the row with 65536 below checks the first number beyond
    // it.
    QTest::newRow("highest port") << Args{"velmora", "--rigctl=65535"} << 65535 << QString() << QString() << -1;
    // Here a later option replaces an earlier one, the reverse of --hits and --channels, where the
    // first counts: the plain --rigctl puts 7356 back to 4532.
    QTest::newRow("the last counts") << Args{"velmora", "--rigctl=7356", "--rigctl"} << 4532 << QString()
                                     << QString() << -1;
    // The address alone is enough to turn remote control on, with the default port.
    QTest::newRow("an address starts it") << Args{"velmora", "--rigctl-listen=192.168.1.5"} << 4532
                                          << "192.168.1.5" << QString() << -1;
    // The brackets are removed from the stored address. Address and port come from separate
    // options and are combined, and /s1 still chooses input 1.
    QTest::newRow("address in brackets, and a port")
        << Args{"velmora", "--rigctl-listen=[::1]", "--rigctl=4000", "/s1"} << 4000 << "::1" << QString() << 1;
    // The value is refused as a port and must not be read as an input choice either, so the input
    // stays the default.
    QTest::newRow("a value naming an input chooses none") << Args{"velmora", "--rigctl=/s1"} << -1 << QString()
        << "velmora: --rigctl=/s1: the port must be a number from 1 to 65535\n" << -1;
    QTest::newRow("port 0") << Args{"velmora", "--rigctl=0"} << -1 << QString()
                            << "velmora: --rigctl=0: the port must be a number from 1 to 65535\n" << -1;
    // The valid --rigctl before it does not rescue the line: the error is reported and no remote
    // control is set.
    QTest::newRow("port too high") << Args{"velmora", "--rigctl", "--rigctl=65536"} << -1 << QString()
                                   << "velmora: --rigctl=65536: the port must be a number from 1 to 65535\n" << -1;
    QTest::newRow("empty port") << Args{"velmora", "--rigctl="} << -1 << QString()
                                << "velmora: --rigctl=: the port must be a number from 1 to 65535\n" << -1;
    QTest::newRow("host name") << Args{"velmora", "--rigctl-listen=localhost"} << -1 << QString()
        << "velmora: --rigctl-listen=localhost: the address must be a numeric IPv4 or IPv6 address\n" << -1;
    // This option has no form with a separate value, unlike --hits. The message shows the spelling
    // with the equals sign, and the loose address chooses no input.
    QTest::newRow("address as the next argument") << Args{"velmora", "--rigctl-listen", "0.0.0.0"} << -1
        << QString() << "velmora: --rigctl-listen: the address goes after an equals sign: --rigctl-listen=ADDR\n"
        << -1;
    // The refused value is repeated in the message, so its ESC and BEL bytes must come out as the
    // visible text \x1b and \x07.
    QTest::newRow("a value that would act on a terminal") << Args{"velmora", "--rigctl=\x1b]0;T\x07"} << -1
        << QString() << "velmora: --rigctl=\\x1b]0;T\\x07: the port must be a number from 1 to 65535\n" << -1;
    // --hits takes --rigctl=x as its file name, so x is never judged as a port and there is no
    // error.
    QTest::newRow("a hits file named like it") << Args{"velmora", "--hits", "--rigctl=x"} << -1 << QString()
                                               << QString() << -1;
    // A longer name that merely begins with --rigctl is passed over without an error, and the /s3
    // after it still counts.
    QTest::newRow("longer names are not it") << Args{"velmora", "--rigctlx", "/s3"} << -1 << QString()
                                             << QString() << 3;
  }
  void rigctlOptions_chooseRemoteControl_orSayWhatIsWrong() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, port);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QFETCH(int, expectedInput);

    const std::optional<std::string> said = velmora::RemoteControlOptionError(arguments);
    QCOMPARE(said ? QString::fromStdString(*said) : QString(), error);
    // Parsing is also run on the lines that were refused; for those it must leave remoteControl
    // empty, which the rows write as port -1.
    const velmora::ProgramOptions options = velmora::ParseProgramOptions(arguments);
    QCOMPARE(options.remoteControl ? int(options.remoteControl->port) : -1, port);
    // The address exists only together with remoteControl, so it is not read when that is empty.
    if (options.remoteControl) QCOMPARE(QString::fromStdString(options.remoteControl->listenAddress), address);
    QCOMPARE(options.input.deviceId, expectedInput == -1 ? velmora::kDefaultInputDevice : expectedInput);
  }

  void listenOption_isTakenOnlyAsAnArgumentOfItsOwn_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<bool>("listen");
    using Args = std::vector<std::string>;
    QTest::newRow("none") << Args{"velmora", "/s2"} << false;
    QTest::newRow("given") << Args{"velmora", "--listen"} << true;
    QTest::newRow("beside an input and a hits file") << Args{"velmora", "/s1", "--hits", "h.csv", "--listen"} << true;
    // The argument after --hits is a file name, so nothing here asks to listen. The next row
    // checks the same for --channels.
    QTest::newRow("a hits file named --listen") << Args{"velmora", "--hits", "--listen"} << false;
    QTest::newRow("a channel list named --listen") << Args{"velmora", "--channels", "--listen"} << false;
    // The option has no value; with one attached the argument is no longer equal to --listen and
    // is not taken.
    QTest::newRow("with a value") << Args{"velmora", "--listen=always"} << false;
    QTest::newRow("program path itself") << Args{"--listen"} << false;
  }
  void listenOption_isTakenOnlyAsAnArgumentOfItsOwn() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(bool, listen);
    // FindListen and ParseProgramOptions must give the same answer for the same arguments.
    QCOMPARE(velmora::FindListen(arguments), listen);
    QCOMPARE(velmora::ParseProgramOptions(arguments).listen, listen);
  }

  void channelsOption_namesTheListAndIsLeftOutOfEveryOtherChoice_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<QString>("expectedList");  // empty: none
    QTest::addColumn<int>("expectedInput");     // -1: the default input
    QTest::addColumn<QString>("expectedHits");

    using Args = std::vector<std::string>;
    QTest::newRow("none") << Args{"velmora", "/s2"} << QString() << 2 << QString();
    QTest::newRow("two arguments, path looks like an input")
        << Args{"velmora", "--channels", "/home/u/s1/air.csv"} << "/home/u/s1/air.csv" << -1 << QString();
    QTest::newRow("one argument, path looks like an input")
        << Args{"velmora", "--channels=/s3/air.csv"} << "/s3/air.csv" << -1 << QString();
    // Arguments are consumed from left to right: --channels takes the first --hits as its list,
    // the second --hits is then the option and takes h.csv, and /s4 is left for the input.
    QTest::newRow("beside an input and a hits file")
        << Args{"velmora", "/s4", "--channels", "--hits", "--hits", "h.csv"} << "--hits" << 4 << "h.csv";
    QTest::newRow("first of two lists") << Args{"velmora", "--channels=a.csv", "--channels", "b.csv"} << "a.csv" << -1
                                        << QString();
    QTest::newRow("last argument names no list") << Args{"velmora", "/s1", "--channels"} << QString() << 1 << QString();
    QTest::newRow("an empty value names no list") << Args{"velmora", "--channels=", "/s0"} << QString() << 0 << QString();
    // --hits takes --channels as its file, so no list is named and /s2 is not swallowed as one.
    QTest::newRow("the file after --hits is not the option")
        << Args{"velmora", "--hits", "--channels", "/s2"} << QString() << 2 << "--channels";
  }
  void channelsOption_namesTheListAndIsLeftOutOfEveryOtherChoice() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(QString, expectedList);
    QFETCH(int, expectedInput);
    QFETCH(QString, expectedHits);

    const velmora::ProgramOptions options = velmora::ParseProgramOptions(arguments);
    QCOMPARE(options.channelList ? QString::fromStdString(*options.channelList) : QString(), expectedList);
    QCOMPARE(options.input.deviceId, expectedInput == -1 ? velmora::kDefaultInputDevice : expectedInput);
    QCOMPARE(options.hitsFile ? QString::fromStdString(*options.hitsFile) : QString(), expectedHits);
    // A list named --help is a file, not a request for help.
    std::vector<std::string> withHelp = arguments;
    // The pair goes in right behind the program path, ahead of the row's own arguments. begin() +
    // 1 needs a list that is not empty, so every row must at least name the program.
    withHelp.insert(withHelp.begin() + 1, {"--channels", "--help"});
    // None of the rows may ask for information itself, or this check would fail for a reason other
    // than the inserted pair.
    QVERIFY(!velmora::FindInformationalOption(withHelp).has_value());
  }

  // --record's folder is its next argument whatever it looks like, and neither it nor the
  // option reaches the input choice, the hits file, the list or the informational options.
  void recordOption_namesTheFolderAndIsLeftOutOfEveryOtherChoice_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<QString>("expectedDir");  // empty: none
    QTest::addColumn<int>("expectedInput");    // -1: the default input
    QTest::addColumn<QString>("expectedHits");
    QTest::addColumn<QString>("expectedList");

    using Args = std::vector<std::string>;
    QTest::newRow("none") << Args{"velmora", "/s2"} << QString() << 2 << QString() << QString();
    QTest::newRow("two arguments, folder looks like an input")
        << Args{"velmora", "--record", "/home/u/s1"} << "/home/u/s1" << -1 << QString() << QString();
    QTest::newRow("one argument, folder looks like an input")
        << Args{"velmora", "--record=/s3/rec"} << "/s3/rec" << -1 << QString() << QString();
    // --record takes the first --hits as its folder. The second --hits is then the option with
    // h.csv, --channels takes c.csv, and /s4 chooses input 4.
    QTest::newRow("folder named like another option, beside the others")
        << Args{"velmora", "/s4", "--record", "--hits", "--hits", "h.csv", "--channels", "c.csv"} << "--hits" << 4
        << "h.csv" << "c.csv";
    QTest::newRow("the file after --hits is not the option")
        << Args{"velmora", "--hits", "--record", "/s2"} << QString() << 2 << "--record" << QString();
    QTest::newRow("the list after --channels is not the option")
        << Args{"velmora", "--channels", "--record", "/s1"} << QString() << 1 << QString() << "--record";
    // The first folder counts, as with --hits and --channels, and two complete options are no
    // error.
    QTest::newRow("first of two folders")
        << Args{"velmora", "--record=a", "--record", "b"} << "a" << -1 << QString() << QString();
  }
  void recordOption_namesTheFolderAndIsLeftOutOfEveryOtherChoice() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(QString, expectedDir);
    QFETCH(int, expectedInput);
    QFETCH(QString, expectedHits);
    QFETCH(QString, expectedList);

    const velmora::ProgramOptions options = velmora::ParseProgramOptions(arguments);
    QCOMPARE(options.recordDir ? QString::fromStdString(*options.recordDir) : QString(), expectedDir);
    QCOMPARE(options.input.deviceId, expectedInput == -1 ? velmora::kDefaultInputDevice : expectedInput);
    QCOMPARE(options.hitsFile ? QString::fromStdString(*options.hitsFile) : QString(), expectedHits);
    QCOMPARE(options.channelList ? QString::fromStdString(*options.channelList) : QString(), expectedList);
    // Every row here is a line the program accepts, including those where --record is itself the
    // value of another option.
    QVERIFY(!velmora::CommandLineError(arguments).has_value());
    std::vector<std::string> withHelp = arguments;
    withHelp.insert(withHelp.begin() + 1, {"--record", "--help"});
    QVERIFY(!velmora::FindInformationalOption(withHelp).has_value());
  }

  // A --record that names no folder would record nothing without a word.
  void commandLineError_refusesRecordWithoutAFolder_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    using Args = std::vector<std::string>;
    QTest::newRow("--record last") << Args{"velmora", "/s1", "--record"};
    // An empty next argument counts as no folder, just like a missing one.
    QTest::newRow("--record with an empty name") << Args{"velmora", "--record", "", "/s1"};
    QTest::newRow("--record= alone") << Args{"velmora", "--record="};
  }
  void commandLineError_refusesRecordWithoutAFolder() {
    QFETCH(std::vector<std::string>, arguments);
    QCOMPARE(velmora::CommandLineError(arguments),
             std::optional<std::string>("velmora: --record needs a folder (--record DIR or --record=DIR)\n"));
    // The optional must hold nothing at all; a present but empty folder name would fail here.
    QVERIFY(!velmora::ParseProgramOptions(arguments).recordDir);
  }

  // A --hits that names no file must not start a run that keeps nothing without a word.
  void commandLineError_refusesHitsWithoutAFile_only_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<bool>("refused");
    using Args = std::vector<std::string>;
    QTest::newRow("nothing") << Args{"velmora"} << false;
    QTest::newRow("--hits FILE") << Args{"velmora", "--hits", "h.csv"} << false;
    QTest::newRow("--hits=FILE") << Args{"velmora", "--hits=h.csv"} << false;
    // The first --hits is the option and the second its file name, so the line is complete.
    QTest::newRow("file named like the option") << Args{"velmora", "--hits", "--hits"} << false;
    QTest::newRow("--hits last") << Args{"velmora", "/s1", "--hits"} << true;
    QTest::newRow("--hits with an empty name") << Args{"velmora", "--hits", "", "/s1"} << true;
    QTest::newRow("--hits= alone") << Args{"velmora", "--hits="} << true;
    // Each --hits is checked, not just the first: a.csv would be the file used, but the second
    // option lacks one and the line is refused.
    QTest::newRow("a second one without a file") << Args{"velmora", "--hits", "a.csv", "--hits"} << true;
    // --channels takes --hits as its list, so there is no --hits option left that could lack a
    // file.
    QTest::newRow("a list named like the option") << Args{"velmora", "--channels", "--hits"} << false;
    QTest::newRow("program path is no option") << Args{"--hits"} << false;
  }
  void commandLineError_refusesHitsWithoutAFile_only() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(bool, refused);
    const std::optional<std::string> error = velmora::CommandLineError(arguments);
    QCOMPARE(error.has_value(), refused);
    // QCOMPARE leaves the slot when it fails, so a refused row gets this far only with an error
    // present to read.
    if (refused) QCOMPARE(*error, std::string("velmora: --hits needs a file name (--hits FILE or --hits=FILE)\n"));
  }

  void listInputs_reportsUnreachableServer_onStandardError() {
    const Outcome outcome = Handle({"velmora", "--list-inputs"});
    // A handled option gives a status even when it fails; this one differs from an empty status,
    // which would let the program start.
    QCOMPARE(outcome.status, std::optional<int>(velmora::kSoundServerUnreachableStatus));
    QVERIFY(outcome.out.empty());
    QCOMPARE(outcome.err, velmora::SoundServerUnreachableText());
    // The comparison above uses the program's own text on both sides, so this one pins a phrase
    // that a reader has to find in it.
    QVERIFY(QString::fromStdString(outcome.err).contains(QLatin1String("sound server cannot be reached")));
  }

  void soundInputListText_numbersInputsAsTheChoiceDoes_data() {
    QTest::addColumn<std::vector<velmora::SoundInputInfo>>("inputs");
    QTest::addColumn<QString>("expected");

    using Inputs = std::vector<velmora::SoundInputInfo>;
    // Shared by every list that has entries; an empty list gives a single sentence with neither
    // heading nor footer.
    const QString footer = QStringLiteral("Without /s0../s4 velmora records from the default input.\n");
    QTest::newRow("none") << Inputs{} << QStringLiteral("The sound server has no sound inputs.\n");
    // The default is marked behind its name and is not moved to the front, so each number stays
    // the one the choice uses.
    QTest::newRow("default not first")
        << Inputs{Input(0, "mic", "Built-in Microphone", false), Input(1, "usb", "USB Audio", true)}
        << QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                          "  /s0  Built-in Microphone  (mic)\n"
                          "  /s1  USB Audio  (usb, default)\n") + footer;
    QTest::newRow("no default")
        << Inputs{Input(0, "mic", "Mic", false)}
        << QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                          "  /s0  Mic  (mic)\n") + footer;
    // Inputs 0 to 4 have a number to choose them by. Index 5 gets dashes in place of /s5, and its
    // note says both that it is the default and that it cannot be chosen.
    QTest::newRow("beyond /s4 cannot be chosen")
        << Inputs{Input(0, "a", "A", false), Input(1, "b", "B", false), Input(2, "c", "C", false),
                  Input(3, "d", "D", false), Input(4, "e", "E", false), Input(5, "f", "F", true)}
        << QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                          "  /s0  A  (a)\n  /s1  B  (b)\n  /s2  C  (c)\n  /s3  D  (d)\n"
                          "  /s4  E  (e)\n"
                          "  --   F  (f, default; beyond /s4, cannot be chosen)\n") + footer;
    QTest::newRow("non-ASCII name kept")
        << Inputs{Input(0, "x", "Mikrofon \u00fcber USB", true)}
        << QStringLiteral("Sound inputs, as /s0../s4 choose them:\n"
                          "  /s0  Mikrofon \u00fcber USB  (x, default)\n") + footer;
  }
  void soundInputListText_numbersInputsAsTheChoiceDoes() {
    QFETCH(std::vector<velmora::SoundInputInfo>, inputs);
    QFETCH(QString, expected);
    // fromStdString decodes UTF-8, so the non-ASCII row compares characters, not raw bytes.
    QCOMPARE(QString::fromStdString(velmora::SoundInputListText(inputs)), expected);
  }

  // Bytes from a device never act on the terminal: what could is shown escaped, the rest as is.
  void terminalSafeText_escapesControlsAndInvalidUtf8_data() {
    // Byte arrays, not strings: decoding to QString would replace the invalid sequences that many
    // rows are about.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("USB Audio (2)") << QByteArray("USB Audio (2)");
    // Well-formed sequences of two, three and four bytes pass through unchanged.
    QTest::newRow("non-ASCII kept") << QByteArray("Mikrofon \xc3\xbc \xe2\x9c\x93 \xf0\x9f\x93\xbb")
                                    << QByteArray("Mikrofon \xc3\xbc \xe2\x9c\x93 \xf0\x9f\x93\xbb");
    // The literal is split before B because a hex escape takes in every hex digit that follows,
    // and B is one.
    QTest::newRow("escape sequence") << QByteArray("A\x1b[2J\x1b]0;title\x07" "B")
                                     << QByteArray("A\\x1b[2J\\x1b]0;title\\x07B");
    QTest::newRow("line breaks and tab") << QByteArray("a\nb\rc\td") << QByteArray("a\\x0ab\\x0dc\\x09d");
    // The length is given because a constructor that looks for the end of the text would stop at
    // the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
    QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("a\\x7f");
    QTest::newRow("C1 CSI U+009B") << QByteArray("\xc2\x9b" "31m") << QByteArray("\\u009b31m");
    // U+0080 and U+009F are the two ends of the escaped range; U+00A0 lies just past it and is
    // kept.
    QTest::newRow("C1 first and last") << QByteArray("\xc2\x80\xc2\x9f\xc2\xa0")
                                       << QByteArray("\\u0080\\u009f\xc2\xa0");
    QTest::newRow("lone 8-bit CSI byte") << QByteArray("\x9b" "2J") << QByteArray("\\x9b2J");
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << QByteArray("a\\x80z");
    // E2 announces three bytes and only two are there, so each is escaped by itself.
    QTest::newRow("cut-off sequence at the end") << QByteArray("a\xe2\x9c") << QByteArray("a\\xe2\\x9c");
    // The broken sequence must not swallow the byte after it: z is still shown as z.
    QTest::newRow("cut-off sequence before ASCII") << QByteArray("\xe2\x9cz") << QByteArray("\\xe2\\x9cz");
    // A lax decoder would read these two bytes as 0x1B, the escape character, in a longer form
    // than UTF-8 allows. They are treated as invalid bytes, and so is the three-byte form in the
    // next row.
    QTest::newRow("overlong ESC") << QByteArray("\xc0\x9b") << QByteArray("\\xc0\\x9b");
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\x9b") << QByteArray("\\xe0\\x80\\x9b");
    // These bytes would decode to U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\\xed\\xa0\\x80");
    // These bytes would decode to U+110000, the first value beyond the Unicode range.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray("\\xf4\\x90\\x80\\x80");
    // A backslash is doubled, so a name that really contains the text \x1b reads differently from
    // an escaped ESC byte.
    QTest::newRow("backslash") << QByteArray("C:\\x1b") << QByteArray("C:\\\\x1b");
  }
  void terminalSafeText_escapesControlsAndInvalidUtf8() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // The view carries its size, so the text with a NUL inside reaches the function whole.
    const std::string safe = velmora::TerminalSafeText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(QByteArray::fromStdString(safe), expected);
  }

  void soundInputListText_escapesNameAndDescription() {
    // Name and description both come from the device, so both must be escaped before they go into
    // the line. The byte FF occurs in no valid UTF-8 and comes out as \xff.
    const std::string listing = velmora::SoundInputListText(
        {Input(0, "bt\x1b[5m", "Headset\x1b]0;owned\x07\xc2\x9b" "1m\xff", true)});
    // Only the device's text is escaped; the layout's own line breaks stay real.
    QCOMPARE(QByteArray::fromStdString(listing),
             QByteArray("Sound inputs, as /s0../s4 choose them:\n"
                        "  /s0  Headset\\x1b]0;owned\\x07\\u009b1m\\xff  (bt\\x1b[5m, default)\n"
                        "Without /s0../s4 velmora records from the default input.\n"));
  }
};

// No application object is created, and the argument lists under test come from the rows, not from
// this program's own command line.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
