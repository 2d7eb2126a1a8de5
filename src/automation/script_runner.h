#pragma once

// Runs a Lua 5.4 script on the caller's thread, as a coroutine that the
// caller's event loop drives: the script never holds the thread for more than
// a slice of a few milliseconds.
//
// The caller calls Run() when WakeAt() has come, and Received() with every
// batch of received bytes. recv, expect and wait yield until their bytes or
// their time have come; a script that computes without yielding is cut into
// slices of kSliceMs by a count hook (Lua 5.4 lets a hook yield). Code that
// Lua cannot interrupt with a yield (a table.sort comparison, a
// string.gsub replacement function, a __tostring called by print) ends the script with
// kUnsliceable once it has run kMaxUnsliceableMs. A script's own coroutines
// are sliced too: a yield for the host passes through them.
//
// The functions a script has (bytes are Lua strings, GBK text as given):
//   send(bytes), send_text(text), send_hex(text [, crc])  crc nil, "hi", "lo";
//       a send while the port is closed ends the script (kPortClosed);
//       send_hex raises an error for a text that is no hex (hex_pattern.h)
//   recv(timeout_ms [, n])  waits until n bytes (any, without n) have come
//       since the last recv or expect took bytes, or the time is out; returns
//       at most n bytes (the rest stays), nil when none came
//   expect(pattern, timeout_ms)  the first match of the Lua pattern in the
//       bytes not yet taken, and its captures; takes the bytes up to the
//       match's end. On time out nil, and the bytes looked at are dropped
//   on_receive(function(bytes) ... end)  called with each batch received
//       (batches that come while it runs are joined for its next call); the
//       script then runs until stopped; on_receive(nil) ends that
//   wait(ms), now()  (ms, monotonic, the clock given)
//   dtr(on), rts(on), reset() -> ok, brk(ms) -> ok
//   print(...)  to the output, tab-separated; log(text)  a line in the log
//   hex(bytes) -> "01 03 04"; unhex(text) -> bytes (errors as send_hex);
//   crc16 (Modbus, as engine/crc16_text.h), sum8, xor8, crc8, crc16_ccitt,
//   crc32 (automation/checksums.h) -> integers
// and Lua's base, string, table, math, utf8 and coroutine libraries, with
// os (clock, date, difftime, getenv, time, remove, rename, tmpname) and io
// (open, lines of a named file, type, tmpfile). Nothing that starts a
// program, loads native code or ends the process is there (no os.execute,
// io.popen, os.exit, package, require, debug), nor dofile and loadfile;
// load takes text chunks only, since a crafted binary chunk can crash Lua;
// setmetatable refuses __gc, since Lua runs finalisers with hooks off, where
// a loop could never be stopped.
// The bytes waiting for recv/expect, and for on_receive, are each bounded
// by kMaxPendingBytes (older bytes are dropped); the script's memory by
// SetMemoryLimit.
//
//   ScriptRunner runner(host, clock);
//   runner.Start("send_hex('01 03 10 00 00 25', 'lo') print(hex(recv(1000, 79)))");
//   runner.Run();                   // sends, then waits in recv
//   runner.Received(answer_bytes);  // prints the answer; finished

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "automation/script_host.h"

struct lua_State;
struct lua_Debug;

namespace quorvel {

enum class ScriptState { kIdle, kRunning, kFinished, kFailed, kStopped };

enum class ScriptFailure {
  kNone,
  kError,        // a Lua error: Lua's message or the script's own
  kPortClosed,   // a send while the port was closed
  kUnsliceable,  // code that cannot yield ran kMaxUnsliceableMs
};

struct ScriptError {
  ScriptFailure kind = ScriptFailure::kNone;
  int line = 0;         // the script's line, 0 when none is known
  std::string message;  // kError: the message without its "script:N:" position
};

class ScriptRunner {
 public:
  using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic

  static constexpr int kSliceMs = 3;
  static constexpr int kMaxUnsliceableMs = 15;
  static constexpr int kHookInstructions = 1000;  // the clock is read this often
  static constexpr std::size_t kMaxPendingBytes = std::size_t{1} << 20;
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{256} << 20;
  // WakeAt() of a script that can go on at once.
  static constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();

  ScriptRunner(ScriptHost& host, Clock clock);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // The most memory a script's Lua state may take; "not enough memory"
  // beyond it. For the next Start.
  void SetMemoryLimit(std::size_t bytes) { memory_limit_ = bytes; }

  // Stops a running script, then compiles `source` (GBK) and makes it ready
  // to run: true, kRunning, and the first Run() starts it. A syntax error
  // gives false and kFailed with the error.
  bool Start(std::string_view source);
  // Goes on with what can go on now: a sliced computation, a wait whose time
  // has come. Returns after at most a slice of each running part.
  void Run();
  // Bytes received: they wake a recv or expect, and on_receive's function.
  void Received(std::string_view bytes);
  // Ends the script at once, wherever it is: kStopped. Nothing when it is
  // not running.
  void Stop();

  ScriptState State() const { return state_; }
  bool IsRunning() const { return state_ == ScriptState::kRunning; }
  // When Run() is due next: kAtOnce, a time of the clock, or nothing when
  // only received bytes (or nothing at all) can move the script.
  std::optional<std::int64_t> WakeAt() const;
  // Why the script failed (kFailed).
  const ScriptError& Error() const { return error_; }

  // The Lua side; public only for the C functions that Lua calls.
  struct Internals;

 private:
  friend struct Internals;
  enum class Wait { kNone, kReady, kRecv, kExpect, kTime };
  struct Task {
    lua_State* thread = nullptr;
    int ref = -1;  // keeps the thread alive while it runs
    int start_args = 0;
    Wait wait = Wait::kNone;
    std::int64_t deadline = 0;
  };

  bool Open();
  void Close();
  void Resume(Task& task);
  void EndTask(Task& task);
  void StartHandler();
  void FinishIfDone();
  void Fail(ScriptError error);
  void FailWith(lua_State* thread);
  bool Due(const Task& task, std::int64_t now) const;

  ScriptHost& host_;
  Clock clock_;
  std::size_t memory_limit_ = kDefaultMemoryLimit;
  std::size_t memory_used_ = 0;
  bool limit_on_ = false;  // off while the runner itself calls Lua outside a protected call

  lua_State* state_lua_ = nullptr;
  ScriptState state_ = ScriptState::kIdle;
  ScriptError error_;
  Task main_;
  Task handler_;
  bool main_done_ = false;
  int handler_function_ = -1;  // on_receive's function, a registry reference
  int port_closed_ = -1;       // the error values of the failures that are no Lua errors
  int unsliceable_ = -1;
  int find_ = -1;              // string.find as it was at the start
  int raised_line_ = 0;        // where one of those was raised

  std::string pending_;          // received, not yet taken by recv or expect
  std::string handler_pending_;  // received, not yet handed to on_receive

  Task* current_ = nullptr;      // the part being resumed
  std::int64_t slice_start_ = 0;
  bool host_yield_ = false;      // the last yield was the host's (a wait or a slice)
  int unyieldable_depth_ = 0;    // inside coroutines resumed where no yield can pass
  bool resuming_ = false;
  bool stop_requested_ = false;
  bool closing_ = false;
};

}  // namespace quorvel
