/*
 * Tests ScriptRunner, which runs Lua scripts in slices that the caller drives, against a recording
 * host and a test clock. Fixture ties a TestHost, which records sends, control lines, log and
 * print calls and can refuse sends or line actions, to a TestClock and a runner. Tests call Start,
 * then Run for as long as WakeAt is kAtOnce. At moves the clock to wake timed waits, and Receive
 * pushes incoming bytes. WakeAt tells when the runner next needs Run: at once, at a clock time, or
 * nullopt when only bytes can wake it or the script has ended.
 */
#include <QtTest>

#include <cstdint>
#include <string>
#include <vector>

#include "automation/script_host.h"
#include "automation/script_runner.h"
#include "gbk_literal.h"

// Scripts run by ScriptRunner with a clock the test sets and a host that
// notes what the script did.

using quorvel::ScriptFailure;
using quorvel::ScriptRunner;
using quorvel::ScriptState;
using quorvel::test::G;

namespace {

class TestHost : public quorvel::ScriptHost {
 public:
  // When false, Send refuses, which the runner reports as kPortClosed.
  bool port_open = true;
  // The value reset() and brk() return to the script.
  bool lines_work = true;
  std::string sent;
  QStringList printed;
  std::vector<std::string> logged;
  QStringList lines;

  bool Send(std::string_view bytes) override {
    if (!port_open) return false;
    sent.append(bytes);
    return true;
  }
  void SetDtr(bool on) override { lines << QStringLiteral("dtr %1").arg(on); }
  void SetRts(bool on) override { lines << QStringLiteral("rts %1").arg(on); }
  bool PulseReset() override {
    lines << QStringLiteral("reset");
    return lines_work;
  }
  bool SendBreak(int ms) override {
    lines << QStringLiteral("break %1").arg(ms);
    return lines_work;
  }
  void Log(std::string_view text) override { logged.emplace_back(text); }
  // Each byte maps to one Latin-1 character, so printed text keeps the script's bytes one for one.
  void Print(std::string_view text) override { printed << QString::fromLatin1(text.data(), qsizetype(text.size())); }
};

// Milliseconds that move only when the test moves them, or by `step` at
// every reading (a script that computes then sees time pass).
struct TestClock {
  std::int64_t now = 0;
  int step = 0;
  // Each reading adds step first, so with step 1 a script that reads the clock while computing
  // sees a millisecond pass per reading; the slicing tests set step to 1.
  std::int64_t Read() {
    now += step;
    return now;
  }
};

struct Fixture {
  TestHost host;
  TestClock clock;
  // Built after host and clock, which come first in declaration order, so both exist when the
  // runner captures them.
  ScriptRunner runner{host, [this] { return clock.Read(); }};

  // Starts `source` and runs it until it waits for something or ends.
  bool Start(const std::string& source) {
    // If Start refuses the source, nothing runs and false is returned.
    if (!runner.Start(source)) return false;
    RunWhileReady();
    return true;
  }
  // Runs while the script can go on at once; how many runs that took.
  int RunWhileReady(int limit = 100000) {
    int runs = 0;
    // Stops at the limit so an endless script cannot hang the test. The count lets a test show
    // that a script took more than one slice.
    while (runner.IsRunning() && runner.WakeAt() == ScriptRunner::kAtOnce && runs < limit) {
      runner.Run();
      ++runs;
    }
    return runs;
  }
  // Moves the clock to `ms` and runs what is due.
  void At(std::int64_t ms) {
    // Runs once at the new time so that a wait due by then resumes, then keeps running while the
    // script is ready.
    clock.now = ms;
    runner.Run();
    RunWhileReady();
  }
  void Receive(const std::string& bytes) {
    runner.Received(bytes);
    RunWhileReady();
  }
};

std::string Bytes(const char* hex) { return QByteArray::fromHex(hex).toStdString(); }

}  // namespace

class TestScriptRunner : public QObject {
  Q_OBJECT

 private slots:
  void helper_data();
  void helper();
  void send_data();
  void send();
  void bytesAcrossReads_data();
  void bytesAcrossReads();
  void recvTimesOut();
  void recvAtTimeOutGivesWhatCame();
  void expectTimesOutAndDropsWhatItSaw();
  void waitResumesAtItsTime();
  void error_data();
  void error();
  void stopEndsAWait();
  void endlessLoopIsSlicedAndStops();
  void longComputationIsSlicedAndEnds();
  void loopThatCannotYieldEnds();
  void scriptCoroutinesAreSlicedAndCanWait();
  void unavailable_data();
  void unavailable();
  void onReceiveReacts();
  void controlLinesAndLog();
  void memoryIsLimited();
};

void TestScriptRunner::helper_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("printed");
  auto row = [](const char* code, const char* printed) {
    QTest::addRow("%s", code) << QString::fromLatin1(code) << QString::fromLatin1(printed);
  };
  // Lua's decimal escapes: \1\3\4 are the bytes 1, 3 and 4.
  row("print(hex('\\1\\3\\4'))", "01 03 04");
  // \171 is 0xAB and \255 is 0xFF; hex prints upper case, separated by spaces.
  row("print(hex('\\171\\255'))", "AB FF");
  row("print('[' .. hex('') .. ']')", "[]");
  // unhex skips spaces and accepts lower case, so the round trip normalises to "01 03 0A".
  row("print(hex(unhex(' 01 03 0a ')))", "01 03 0A");
  row("print(#unhex(''))", "0");
  // A non-hex digit and an odd number of digits both raise an argument error, which pcall catches.
  row("print(pcall(unhex, '0G'))", "false\tbad argument #1 to 'unhex' (not a hex text)");
  row("print(pcall(unhex, '010'))", "false\tbad argument #1 to 'unhex' (not a hex text)");
  // The Modbus CRC of 01 03 00 00 00 02 is 0x0BC4, sent as C4 0B.
  row("print(string.format('%04X', crc16(unhex('01 03 00 00 00 02'))))", "0BC4");
  // With no bytes, crc16 returns its starting value, 0xFFFF.
  row("print(string.format('%04X', crc16('')))", "FFFF");
  // Check values of "123456789" in the CRC catalogue.
  row("print(string.format('%02X', sum8('123456789')))", "DD");
  row("print(string.format('%02X', xor8('123456789')))", "31");
  row("print(string.format('%02X', crc8('123456789')))", "F4");
  row("print(string.format('%04X', crc16_ccitt('123456789')))", "29B1");
  row("print(string.format('%08X', crc32('123456789')))", "CBF43926");
  // '>I2' of 01 02 is 258, and unpack also returns the next position, 3.
  row("print(string.unpack('>I2', unhex('01 02')))", "258\t3");
  row("print(1, nil, true, 'x')", "1\tnil\ttrue\tx");
  // print calls __tostring for a value that has one.
  row("print(setmetatable({}, {__tostring = function() return 'me' end}))", "me");
  row("print(load('return 1 + 1')())", "2");
}

void TestScriptRunner::helper() {
  QFETCH(QString, code);
  QFETCH(QString, printed);
  Fixture f;
  QVERIFY(f.Start(code.toStdString()));
  // If the script did not finish, the runner's message explains why.
  QVERIFY2(f.runner.State() == ScriptState::kFinished, f.runner.Error().message.c_str());
  QCOMPARE(f.host.printed, QStringList{printed});
}

void TestScriptRunner::send_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<std::string>("sent");
  QTest::addRow("send_hex") << QStringLiteral("send_hex('01 03 00 00 00 02')") << Bytes("010300000002");
  // 'lo' appends the CRC 0x0BC4 as C4 0B, and 'hi' as 0B C4.
  QTest::addRow("send_hex, CRC low byte first") << QStringLiteral("send_hex('01 03 00 00 00 02', 'lo')")
                                                << Bytes("010300000002C40B");
  QTest::addRow("send_hex, CRC high byte first") << QStringLiteral("send_hex('010300000002', 'hi')")
                                                 << Bytes("0103000000020BC4");
  QTest::addRow("send_hex, nil CRC") << QStringLiteral("send_hex('01', nil)") << Bytes("01");
  // An odd digit count or an unknown CRC mode is refused before anything is sent, so sent stays
  // empty.
  QTest::addRow("send_hex, no hex") << QStringLiteral("print(pcall(send_hex, '01 0'))") << std::string();
  QTest::addRow("send_hex, unknown CRC") << QStringLiteral("print(pcall(send_hex, '01', 'mid'))") << std::string();
  QTest::addRow("send, any bytes") << QStringLiteral("send('\\0\\255' .. string.pack('>I2', 258))")
                                   << Bytes("00FF0102");
  // send_text passes the string's bytes unchanged. The row carries the script through fromLatin1,
  // and the test's toLatin1 restores the same bytes.
  QTest::addRow("send_text, GBK as given") << QString::fromLatin1(("send_text('" + G(u8"温度") + "\\r\\n')").c_str())
                                           << G(u8"温度\r\n");
}

void TestScriptRunner::send() {
  QFETCH(QString, code);
  QFETCH(std::string, sent);
  Fixture f;
  QVERIFY(f.Start(code.toLatin1().toStdString()));
  QCOMPARE(f.runner.State(), ScriptState::kFinished);
  QCOMPARE(f.host.sent, sent);
  // The refused ones say why.
  for (const QString& line : f.host.printed) QVERIFY2(line.startsWith(QStringLiteral("false\tbad argument")), qPrintable(line));
}

void TestScriptRunner::bytesAcrossReads_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<std::string>("stream");
  QTest::addColumn<QStringList>("printed");
  // recv(1000, 4) takes four bytes; the recv with no count then returns the one byte left over.
  QTest::addRow("recv of n bytes keeps the rest")
      << QStringLiteral("print(hex(recv(1000, 4))) print(hex(recv(1000)))") << Bytes("0102030405")
      << QStringList{"01 02 03 04", "05"};
  // Seven bytes of answer plus two CRC bytes make nine. unpack reads registers 1 and 2 from
  // position 4 and returns the next position, 8.
  QTest::addRow("a Modbus answer")
      << QStringLiteral("local a = recv(1000, 9) print(string.unpack('<I2', a, 8) == crc16(a:sub(1, 7)), "
                        "string.unpack('>I2>I2', a, 4))")
      << Bytes("01030400010002") + Bytes("2A32") << QStringList{"true\t1\t2\t8"};
  // expect skips "xx" before the match and returns the whole match and the capture; "rest", after
  // the match, is left for recv.
  QTest::addRow("expect with a capture, then the rest")
      << QStringLiteral("local m, v = expect('T=(%d+)\\r\\n', 1000) print(m == 'T=25\\r\\n', v) print(recv(1000, 4))")
      << std::string("xxT=25\r\nrest") << QStringList{"true\t25", "rest"};
  // "ab " is lower case and skipped, so the first expect returns "CD "; the second returns the
  // first digit after it, 7.
  QTest::addRow("expect twice") << QStringLiteral("print(expect('%u+ ', 1000)) print(expect('%d', 1000))")
                                << std::string("ab CD ef 7") << QStringList{"CD ", "7"};
}

void TestScriptRunner::bytesAcrossReads() {
  QFETCH(QString, code);
  QFETCH(std::string, stream);
  QFETCH(QStringList, printed);
  // All at once and cut in two at every position; the script waits before
  // anything comes.
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    Fixture f;
    QVERIFY(f.Start(code.toStdString()));
    // The script must be waiting before any byte arrives.
    QVERIFY(f.runner.IsRunning());
    if (cut > 0) f.Receive(stream.substr(0, cut));
    f.Receive(stream.substr(cut));
    QVERIFY2(f.host.printed == printed, qPrintable(QStringLiteral("cut at %1: ").arg(cut) + f.host.printed.join('|')));
    QCOMPARE(f.runner.State(), ScriptState::kFinished);
  }
}

void TestScriptRunner::recvTimesOut() {
  Fixture f;
  f.clock.now = 1000;
  // The clock starts at 1000, so recv(100) is due at 1100.
  QVERIFY(f.Start("print(recv(100)) print(now())"));
  QCOMPARE(f.runner.WakeAt(), std::optional<std::int64_t>(1100));
  f.At(1099);
  QVERIFY(f.host.printed.isEmpty());
  f.At(1100);
  // The timed-out recv returns nil, and now() reads the clock, now at 1100.
  QCOMPARE(f.host.printed, (QStringList{"nil", "1100"}));
  QCOMPARE(f.runner.State(), ScriptState::kFinished);
}

void TestScriptRunner::recvAtTimeOutGivesWhatCame() {
  Fixture f;
  QVERIFY(f.Start("print(hex(recv(100, 8)))"));
  // Two of the eight bytes came; recv keeps waiting until its timeout, then returns what it has.
  f.Receive(Bytes("0102"));
  QVERIFY(f.host.printed.isEmpty());
  f.At(100);
  QCOMPARE(f.host.printed, QStringList{"01 02"});
}

void TestScriptRunner::expectTimesOutAndDropsWhatItSaw() {
  Fixture f;
  // After expect times out, recv(0) returns nil, showing that the "NO" expect saw was discarded
  // rather than kept.
  QVERIFY(f.Start("print(expect('OK', 100)) print(recv(0))"));
  f.Receive("NO");
  QVERIFY(f.host.printed.isEmpty());
  f.At(100);
  QCOMPARE(f.host.printed, (QStringList{"nil", "nil"}));
}

void TestScriptRunner::waitResumesAtItsTime() {
  Fixture f;
  QVERIFY(f.Start("wait(50) print('done')"));
  QCOMPARE(f.runner.WakeAt(), std::optional<std::int64_t>(50));
  f.Receive("x");  // bytes do not end a wait
  f.At(49);
  QVERIFY(f.host.printed.isEmpty());
  f.At(50);
  QCOMPARE(f.host.printed, QStringList{"done"});
}

void TestScriptRunner::error_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("message");
  // Messages carry no chunk or line prefix; the line is reported separately.
  QTest::addRow("syntax") << QStringLiteral("local a = 1\nlocal = 2") << int(ScriptFailure::kError) << 2
                          << QStringLiteral("<name> expected near '='");
  QTest::addRow("call of nil") << QStringLiteral("local a = 1\n\nfoo()") << int(ScriptFailure::kError) << 3
                               << QStringLiteral("attempt to call a nil value (global 'foo')");
  QTest::addRow("error in a function") << QStringLiteral("local function f()\n  error('boom')\nend\nf()")
                                       << int(ScriptFailure::kError) << 2 << QStringLiteral("boom");
  // The line number stays right after the script has waited twice.
  QTest::addRow("error after a wait") << QStringLiteral("wait(0)\nwait(0)\nerror('late')") << int(ScriptFailure::kError)
                                      << 3 << QStringLiteral("late");
  QTest::addRow("error value that is no text") << QStringLiteral("\nerror({})") << int(ScriptFailure::kError) << 2
                                               << QStringLiteral("(error object is a table value)");
  QTest::addRow("bad pattern") << QStringLiteral("\nexpect('%', 10)") << int(ScriptFailure::kError) << 2
                               << QStringLiteral("malformed pattern (ends with '%')");
  QTest::addRow("bad argument") << QStringLiteral("recv('soon')") << int(ScriptFailure::kError) << 1
                                << QStringLiteral("bad argument #1 to 'recv' (number expected, got string)");
  // A refused send fails as kPortClosed with an empty message on the line of the send.
  QTest::addRow("send while the port is closed") << QStringLiteral("print(1)\nsend_hex('01 03', 'lo')")
                                                 << int(ScriptFailure::kPortClosed) << 2 << QString();
  // A yield at top level is refused, as it is outside any coroutine the script made.
  QTest::addRow("yield of the script itself") << QStringLiteral("\ncoroutine.yield()") << int(ScriptFailure::kError)
                                              << 2 << QStringLiteral("attempt to yield from outside a coroutine");
}

void TestScriptRunner::error() {
  QFETCH(QString, code);
  QFETCH(int, kind);
  QFETCH(int, line);
  QFETCH(QString, message);
  Fixture f;
  // Every row runs with the port closed; only the send row depends on it.
  f.host.port_open = false;
  f.Start(code.toStdString());
  QCOMPARE(f.runner.State(), ScriptState::kFailed);
  QCOMPARE(int(f.runner.Error().kind), kind);
  QCOMPARE(f.runner.Error().line, line);
  QCOMPARE(QString::fromStdString(f.runner.Error().message), message);
  // A failed script asks for no further Run.
  QCOMPARE(f.runner.WakeAt(), std::nullopt);
}

void TestScriptRunner::stopEndsAWait() {
  Fixture f;
  QVERIFY(f.Start("recv(100000) print('after')"));
  // Stop ends the wait at once; later bytes and time resume nothing, so "after" is never printed.
  f.runner.Stop();
  QCOMPARE(f.runner.State(), ScriptState::kStopped);
  QCOMPARE(f.runner.WakeAt(), std::nullopt);
  f.Receive("x");
  f.At(200000);
  QVERIFY(f.host.printed.isEmpty());
}

void TestScriptRunner::endlessLoopIsSlicedAndStops() {
  Fixture f;
  // With the clock advancing on every reading, each Run returns after a slice and reports that it
  // can go on at once.
  f.clock.step = 1;
  QVERIFY(f.runner.Start("while true do end"));
  for (int k = 0; k < 5; ++k) {
    f.runner.Run();  // returns: the slice ended
    QVERIFY(f.runner.IsRunning());
    QCOMPARE(f.runner.WakeAt(), ScriptRunner::kAtOnce);
  }
  f.runner.Stop();
  QCOMPARE(f.runner.State(), ScriptState::kStopped);
}

void TestScriptRunner::longComputationIsSlicedAndEnds() {
  Fixture f;
  f.clock.step = 1;
  QVERIFY(f.runner.Start("local s = 0 for i = 1, 1000000 do s = s + i end print(s)"));
  // More than one Run proves the loop was sliced. The sum of 1 to 1000000 is 500000500000.
  QVERIFY(f.RunWhileReady() > 1);
  QCOMPARE(f.runner.State(), ScriptState::kFinished);
  QCOMPARE(f.host.printed, QStringList{"500000500000"});
}

void TestScriptRunner::loopThatCannotYieldEnds() {
  Fixture f;
  f.clock.step = 1;
  f.Start("local t = {3, 2, 1}\ntable.sort(t, function(a, b) while true do end end)");
  QCOMPARE(f.runner.State(), ScriptState::kFailed);
  QCOMPARE(f.runner.Error().kind, ScriptFailure::kUnsliceable);
  QCOMPARE(f.runner.Error().line, 2);
}

void TestScriptRunner::scriptCoroutinesAreSlicedAndCanWait() {
  Fixture f;
  f.clock.step = 1;
  // The sum of 1 to 300000 is 45000150000. The recv inside the second coroutine waits through it,
  // and resume returns true with the two bytes once they have come.
  QVERIFY(f.runner.Start(
      "local sum = coroutine.wrap(function()\n"
      "  local s = 0 for i = 1, 300000 do s = s + i end\n"
      "  coroutine.yield(s)\n"
      "  return 'end'\n"
      "end)\n"
      "print(sum()) print(sum())\n"
      "local co = coroutine.create(function(n) return recv(100000, n) end)\n"
      "print(coroutine.resume(co, 2))\n"
      "print(coroutine.status(co))\n"));
  QVERIFY(f.RunWhileReady() > 1);
  QCOMPARE(f.host.printed, (QStringList{"45000150000", "end"}));
  QVERIFY(f.runner.IsRunning());
  // One byte is not enough for recv(100000, 2); the second Receive completes it with "AB", leaving
  // "C" unread.
  f.Receive("A");
  f.Receive("BC");
  QCOMPARE(f.host.printed, (QStringList{"45000150000", "end", "true\tAB", "dead"}));
  QCOMPARE(f.runner.State(), ScriptState::kFinished);
}

void TestScriptRunner::unavailable_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("printed");
  // Each of these globals or library fields prints nil because it is not available to scripts.
  for (const char* name : {"os.execute", "io.popen", "os.exit", "os.setlocale", "package", "require", "debug",
                           "dofile", "loadfile", "io.read", "io.write", "io.input", "io.output", "io.stdin"}) {
    QTest::addRow("%s", name) << QStringLiteral("print(%1)").arg(QLatin1String(name)) << QStringLiteral("nil");
  }
  // load accepts text chunks only, so a binary chunk gives nil and the mode message.
  QTest::addRow("binary chunk") << QStringLiteral("print(load(string.dump(function() end)))")
                                << QStringLiteral("nil\tattempt to load a binary chunk (mode is 't')");
  // A __gc field is refused with an argument error.
  QTest::addRow("finaliser") << QStringLiteral("print(pcall(setmetatable, {}, {__gc = print}))")
                             << QStringLiteral("false\tbad argument #2 to 'setmetatable' (__gc is not available to scripts)");
  // io.lines with no file name raises an error, so pcall returns false.
  QTest::addRow("lines of standard input") << QStringLiteral("print((pcall(io.lines)))") << QStringLiteral("false");
}

void TestScriptRunner::unavailable() {
  QFETCH(QString, code);
  QFETCH(QString, printed);
  Fixture f;
  QVERIFY(f.Start(code.toStdString()));
  QVERIFY2(f.runner.State() == ScriptState::kFinished, f.runner.Error().message.c_str());
  QCOMPARE(f.host.printed, QStringList{printed});
}

void TestScriptRunner::onReceiveReacts() {
  Fixture f;
  // The handler echoes each chunk in upper case and removes itself once a chunk contains 'q'.
  QVERIFY(f.Start(
      "on_receive(function(bytes)\n"
      "  send(bytes:upper())\n"
      "  if bytes:find('q') then on_receive(nil) end\n"
      "end)\n"
      "print('listening')"));
  QCOMPARE(f.host.printed, QStringList{"listening"});
  QVERIFY(f.runner.IsRunning());
  // With a handler set and the body done, the script stays running with no wake time; only bytes
  // resume it.
  QCOMPARE(f.runner.WakeAt(), std::nullopt);
  f.Receive("ab");
  f.Receive("cd");
  QCOMPARE(f.host.sent, std::string("ABCD"));
  QVERIFY(f.runner.IsRunning());
  // The handler sends "Q" before removing itself, after which the script finishes and "zz" is not
  // echoed.
  f.Receive("q");
  QCOMPARE(f.runner.State(), ScriptState::kFinished);
  f.Receive("zz");
  QCOMPARE(f.host.sent, std::string("ABCDQ"));
}

void TestScriptRunner::controlLinesAndLog() {
  Fixture f;
  // Host calls are recorded in the order the script made them; print shows the two booleans from
  // reset and brk.
  QVERIFY(f.Start(("dtr(true) rts(false) print(reset(), brk(50)) log('" + G(u8"第一轮") + "')").c_str()));
  QCOMPARE(f.host.lines, (QStringList{"dtr 1", "rts 0", "reset", "break 50"}));
  QCOMPARE(f.host.printed, QStringList{"true\ttrue"});
  QCOMPARE(f.host.logged, std::vector<std::string>{G(u8"第一轮")});

  Fixture closed;
  // With line actions failing, reset and brk return false to the script.
  closed.host.lines_work = false;
  QVERIFY(closed.Start("print(reset(), brk(50))"));
  QCOMPARE(closed.host.printed, QStringList{"false\tfalse"});
}

void TestScriptRunner::memoryIsLimited() {
  Fixture f;
  // A 4 MiB limit; a table filled towards 1e8 entries outgrows it and fails with Lua's memory
  // message.
  f.runner.SetMemoryLimit(4 << 20);
  f.Start("local t = {}\nfor i = 1, 1e8 do t[i] = i end");
  QCOMPARE(f.runner.State(), ScriptState::kFailed);
  QCOMPARE(QString::fromStdString(f.runner.Error().message), QStringLiteral("not enough memory"));
  // The runner is usable again.
  QVERIFY(f.Start("print('again')"));
  QCOMPARE(f.host.printed, QStringList{"again"});
}

QTEST_APPLESS_MAIN(TestScriptRunner)
#include "tst_script_runner.moc"
