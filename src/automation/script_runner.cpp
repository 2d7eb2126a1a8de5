/*
 * Implements ScriptRunner over one Lua state whose allocator counts the script's memory and whose
 * count hook cuts long computations into slices. Start compiles the source into the main task's
 * thread. Run and Received resume the tasks that are due, first the main one and then the
 * on_receive handler, and start a handler when bytes wait for it. Resume maps each outcome: a host
 * yield leaves the task waiting, a return ends it, and an error goes through FailWith into a
 * ScriptError. Fail and Stop called during lua_resume only set stop_requested_, and Resume applies
 * it afterwards.
 */
#include "automation/script_runner.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "automation/script_runner_internals.h"

// Lua raises errors and yields with longjmp: a C function that Lua calls
// must hold no object with a destructor where it may raise or yield. Such
// functions below do their C++ work in inner blocks and raise after them.

namespace quorvel {

namespace {

// The leading '=' makes Lua use the rest as the source name as it stands, so messages start with
// "script:" and ScriptLine can tell this chunk apart.
constexpr char kChunkName[] = "=script";
constexpr std::string_view kPosition = "script:";

// The line of the script the innermost running function of the script's
// own chunk is at in `L`, 0 when none is.
int ScriptLine(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the innermost call. C functions have no current line, and chunks loaded under other
  // names are skipped.
  for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
    if (lua_getinfo(L, "Sl", &ar) != 0 && ar.currentline > 0 && std::strcmp(ar.source, kChunkName) == 0) {
      return ar.currentline;
    }
  }
  return 0;
}

// "script:12: boom" -> line 12, "boom". False for a message without it.
bool TakePosition(std::string& message, int& line) {
  if (!message.starts_with(kPosition)) return false;
  std::size_t pos = kPosition.size();
  int value = 0;
  // The cap stops the value before it can overflow, and further digits then fail the ':' check.
  // For "script:12: boom", pos stops at the colon, then the space is skipped.
  while (pos < message.size() && message[pos] >= '0' && message[pos] <= '9' && value < 100000000) {
    value = value * 10 + (message[pos] - '0');
    ++pos;
  }
  if (pos == kPosition.size() || pos >= message.size() || message[pos] != ':') return false;
  ++pos;
  if (pos < message.size() && message[pos] == ' ') ++pos;
  line = value;
  message.erase(0, pos);
  return true;
}

}  // namespace

void* ScriptRunner::Internals::Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
  auto& runner = *static_cast<ScriptRunner*>(ud);
  // When block is null, Lua passes a type code rather than a size in old_size, so it counts as 0;
  // a zero new_size frees.
  const std::size_t old = block != nullptr ? old_size : 0;
  if (new_size == 0) {
    runner.memory_used_ -= old;
    std::free(block);
    return nullptr;
  }
  // Only growth is refused. With 100 bytes used, a limit of 120 and a block growing from 10 to 40,
  // 100 + 30 exceeds 120, so null is returned and Lua raises a memory error.
  if (runner.limit_on_ && new_size > old && runner.memory_used_ + (new_size - old) > runner.memory_limit_) {
    return nullptr;
  }
  void* grown = std::realloc(block, new_size);
  if (grown != nullptr) runner.memory_used_ = runner.memory_used_ - old + new_size;
  return grown;
}

int ScriptRunner::Internals::Raise(lua_State* L, int value) {
  ScriptRunner& runner = Of(L);
  // The error value carries no position, so the script's line is kept here for FailWith.
  runner.raised_line_ = ScriptLine(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, value);
  return lua_error(L);
}

void ScriptRunner::Internals::Hook(lua_State* L, lua_Debug*) {
  ScriptRunner& runner = Of(L);
  const std::int64_t ran = runner.clock_() - runner.slice_start_;
  // Runs every kHookInstructions instructions. A slice started at 1000 is left alone at 1002 and
  // yields from 1003 on, or at once when a stop is requested.
  if (ran < kSliceMs && !runner.stop_requested_) return;
  if (CanYield(runner, L)) {
    runner.current_->wait = Wait::kReady;
    runner.host_yield_ = true;
    lua_yield(L, 0);
    return;
  }
  // Where no yield can pass, the code keeps running until a hook finds kMaxUnsliceableMs gone, and
  // then the script ends.
  if (ran >= kMaxUnsliceableMs) Raise(L, runner.unsliceable_);
}

ScriptRunner::ScriptRunner(ScriptHost& host, Clock clock) : host_(host), clock_(std::move(clock)) {
  handler_function_ = LUA_NOREF;
  port_closed_ = LUA_NOREF;
  unsliceable_ = LUA_NOREF;
  find_ = LUA_NOREF;
}

ScriptRunner::~ScriptRunner() { Close(); }

bool ScriptRunner::Open() {
  memory_used_ = 0;
  // The limit stays off while the libraries open and the source compiles; Start turns it on.
  limit_on_ = false;
  state_lua_ = lua_newstate(&Internals::Allocate, this);
  if (state_lua_ == nullptr) return false;
  RunnerSlot(state_lua_) = this;
  // Threads copy the main thread's hook when they are made.
  lua_sethook(state_lua_, &Internals::Hook, LUA_MASKCOUNT, kHookInstructions);
  Internals::OpenLibraries(*this, state_lua_);
  return true;
}

void ScriptRunner::Close() {
  if (state_lua_ != nullptr) {
    closing_ = true;
    lua_close(state_lua_);
    closing_ = false;
    state_lua_ = nullptr;
  }
  main_ = {};
  handler_ = {};
  main_done_ = false;
  handler_function_ = LUA_NOREF;
  pending_.clear();
  handler_pending_.clear();
  stop_requested_ = false;
  unyieldable_depth_ = 0;
}

bool ScriptRunner::Start(std::string_view source) {
  Stop();
  Close();
  error_ = {};
  state_ = ScriptState::kIdle;
  if (!Open()) {
    Fail({ScriptFailure::kError, 0, "not enough memory"});
    return false;
  }
  if (luaL_loadbufferx(state_lua_, source.data(), source.size(), kChunkName, "t") != LUA_OK) {
    FailWith(state_lua_);
    return false;
  }
  main_.thread = lua_newthread(state_lua_);
  // luaL_ref pops the new thread into the registry, which keeps it alive. The compiled chunk, now
  // on top, moves into the thread as the function to resume.
  main_.ref = luaL_ref(state_lua_, LUA_REGISTRYINDEX);
  lua_xmove(state_lua_, main_.thread, 1);
  main_.wait = Wait::kReady;
  limit_on_ = true;
  state_ = ScriptState::kRunning;
  return true;
}

bool ScriptRunner::Due(const Task& task, std::int64_t now) const {
  if (task.thread == nullptr) return false;
  switch (task.wait) {
    case Wait::kReady: return true;
    case Wait::kRecv:
    case Wait::kExpect:
    case Wait::kTime: return now >= task.deadline;
    case Wait::kNone: return false;
  }
  return false;
}

void ScriptRunner::Run() {
  if (state_ != ScriptState::kRunning || resuming_) return;
  // Each later step checks state_ again, since a resume can end the script and close the state.
  if (Due(main_, clock_())) Resume(main_);
  if (state_ == ScriptState::kRunning && Due(handler_, clock_())) Resume(handler_);
  if (state_ == ScriptState::kRunning) StartHandler();
  FinishIfDone();
}

void ScriptRunner::Received(std::string_view bytes) {
  if (state_ != ScriptState::kRunning || bytes.empty()) return;
  auto keep = [&](std::string& buffer) {
    buffer.append(bytes);
    // Keeps the newest kMaxPendingBytes, dropping any excess from the front.
    if (buffer.size() > kMaxPendingBytes) buffer.erase(0, buffer.size() - kMaxPendingBytes);
  };
  keep(pending_);
  if (handler_function_ != LUA_NOREF) keep(handler_pending_);
  if (resuming_) return;
  auto waits_for_bytes = [](const Task& task) {
    return task.thread != nullptr && (task.wait == Wait::kRecv || task.wait == Wait::kExpect);
  };
  if (waits_for_bytes(main_)) Resume(main_);
  if (state_ == ScriptState::kRunning && waits_for_bytes(handler_)) Resume(handler_);
  if (state_ == ScriptState::kRunning) StartHandler();
  FinishIfDone();
}

void ScriptRunner::StartHandler() {
  // One handler runs at a time. Bytes that arrive meanwhile collect in handler_pending_ and become
  // its next call's argument.
  if (handler_function_ == LUA_NOREF || handler_.thread != nullptr || handler_pending_.empty()) return;
  limit_on_ = false;
  handler_.thread = lua_newthread(state_lua_);
  handler_.ref = luaL_ref(state_lua_, LUA_REGISTRYINDEX);
  lua_rawgeti(handler_.thread, LUA_REGISTRYINDEX, handler_function_);
  lua_pushlstring(handler_.thread, handler_pending_.data(), handler_pending_.size());
  limit_on_ = true;
  handler_pending_.clear();
  handler_.start_args = 1;
  handler_.wait = Wait::kReady;
  Resume(handler_);
}

void ScriptRunner::Resume(Task& task) {
  current_ = &task;
  slice_start_ = clock_();
  host_yield_ = false;
  // current_ and slice_start_ are set before lua_resume so that Yield and Hook see this task and
  // its slice.
  task.wait = Wait::kNone;
  const int args = task.start_args;
  task.start_args = 0;
  int results = 0;
  resuming_ = true;
  const int status = lua_resume(task.thread, nullptr, args, &results);
  resuming_ = false;
  current_ = nullptr;
  if (status == LUA_YIELD) {
    lua_pop(task.thread, results);
    // A yield not made by Yield or Hook, such as coroutine.yield at the task's top level, ends the
    // script.
    if (!host_yield_) Fail({ScriptFailure::kError, ScriptLine(task.thread), "attempt to yield from outside a coroutine"});
  } else if (status == LUA_OK) {
    if (&task == &main_) main_done_ = true;
    EndTask(task);
  } else {
    FailWith(task.thread);
  }
  // Applies a Stop or Fail requested during the resume.
  if (stop_requested_) Stop();
}

void ScriptRunner::EndTask(Task& task) {
  luaL_unref(state_lua_, LUA_REGISTRYINDEX, task.ref);
  task = {};
}

void ScriptRunner::FinishIfDone() {
  if (state_ != ScriptState::kRunning || !main_done_) return;
  // With an on_receive function set, the script keeps running after the main chunk ends.
  if (handler_function_ != LUA_NOREF || handler_.thread != nullptr) return;
  state_ = ScriptState::kFinished;
  Close();
}

void ScriptRunner::Fail(ScriptError error) {
  error_ = std::move(error);
  state_ = ScriptState::kFailed;
  if (!resuming_) Close();
  else stop_requested_ = true;
}

void ScriptRunner::FailWith(lua_State* thread) {
  ScriptError error;
  error.kind = ScriptFailure::kError;
  auto is = [&](int value) {
    if (value == LUA_NOREF) return false;
    lua_rawgeti(thread, LUA_REGISTRYINDEX, value);
    const bool same = lua_rawequal(thread, -1, -2) != 0;
    lua_pop(thread, 1);
    return same;
  };
  if (is(port_closed_)) {
    error.kind = ScriptFailure::kPortClosed;
    error.line = raised_line_;
  } else if (is(unsliceable_)) {
    error.kind = ScriptFailure::kUnsliceable;
    error.line = raised_line_;
  } else {
    if (lua_type(thread, -1) == LUA_TSTRING) {
      std::size_t size = 0;
      const char* text = lua_tolstring(thread, -1, &size);
      error.message.assign(text, size);
    } else {
      // Not converted with __tostring: that would run the script's code.
      error.message = std::string("(error object is a ") + luaL_typename(thread, -1) + " value)";
    }
    // An error without this chunk's position takes the line where the thread stopped.
    if (!TakePosition(error.message, error.line)) error.line = ScriptLine(thread);
  }
  Fail(std::move(error));
}

void ScriptRunner::Stop() {
  if (resuming_) {
    stop_requested_ = true;
    return;
  }
  if (state_ == ScriptState::kRunning) state_ = ScriptState::kStopped;
  Close();
}

std::optional<std::int64_t> ScriptRunner::WakeAt() const {
  if (state_ != ScriptState::kRunning) return std::nullopt;
  std::optional<std::int64_t> wake;
  for (const Task* task : {&main_, &handler_}) {
    if (task->thread == nullptr || task->wait == Wait::kNone) continue;
    // With main waiting for time 5000 and the handler ready, the result is kAtOnce, the smallest
    // value. Tasks with no thread, or waiting with kNone, add nothing.
    const std::int64_t at = task->wait == Wait::kReady ? kAtOnce : task->deadline;
    if (!wake || at < *wake) wake = at;
  }
  return wake;
}

}  // namespace quorvel
