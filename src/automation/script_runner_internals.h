#pragma once

// What the source files of ScriptRunner (automation/script_runner.h) share:
// Internals, the functions Lua calls. script_runner.cpp holds the runner
// and its allocator and count hook, script_functions.cpp what a script
// calls, script_sandbox.cpp the script's coroutines and the libraries it
// keeps. Only they include it.
//   ScriptRunner& runner = ScriptRunner::Internals::Of(L);

#include <lua.hpp>

#include <cstddef>
#include <initializer_list>

#include "automation/script_runner.h"

namespace quorvel {

// The runner that owns a Lua state, kept in the state's extra space.
inline ScriptRunner*& RunnerSlot(lua_State* L) { return *static_cast<ScriptRunner**>(lua_getextraspace(L)); }

struct ScriptRunner::Internals {
  static ScriptRunner& Of(lua_State* L) { return *RunnerSlot(L); }

  // Whether a yield from `L` reaches the runner: L can yield, and so can
  // every coroutine that resumed it.
  static bool CanYield(ScriptRunner& runner, lua_State* L) {
    return runner.current_ != nullptr && runner.unyieldable_depth_ == 0 && lua_isyieldable(L) != 0;
  }

  // --- the runner (script_runner.cpp) ---

  // Lua's allocator: refuses to grow past the memory limit while it is on.
  static void* Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size);
  // Raises the error value with the registry reference `value`, noting
  // the script's line for the failure.
  static int Raise(lua_State* L, int value);
  // The count hook: yields to the runner when a slice is over or a stop
  // is asked for; where no yield can pass, raises unsliceable_ once the
  // code has run kMaxUnsliceableMs.
  static void Hook(lua_State* L, lua_Debug*);

  // --- what a script calls (script_functions.cpp) ---

  // waits
  static int Yield(lua_State* L, Wait wait, lua_KFunction next);
  static int CheckCanWait(lua_State* L);
  static int Recv(lua_State* L);
  static int RecvStep(lua_State* L, int, lua_KContext);
  static int Expect(lua_State* L);
  static int ExpectStep(lua_State* L, int, lua_KContext);
  static int WaitMs(lua_State* L);
  static int WaitStep(lua_State* L, int, lua_KContext);
  static int Now(lua_State* L);
  static int OnReceive(lua_State* L);
  // the port
  static int SendBytes(lua_State* L, const char* bytes, std::size_t size);
  static int Send(lua_State* L);
  static int SendHex(lua_State* L);
  static int Dtr(lua_State* L);
  static int Rts(lua_State* L);
  static int Reset(lua_State* L);
  static int Break(lua_State* L);
  // output
  static int Print(lua_State* L);
  static int Log(lua_State* L);
  // bytes
  static int Hex(lua_State* L);
  static int Unhex(lua_State* L);
  template <auto check>
  static int Check(lua_State* L);
  // Sets the functions a script calls as its globals.
  static void OpenFunctions(lua_State* L);

  // --- the sandbox (script_sandbox.cpp) ---

  // the script's coroutines
  static int ResumeNested(lua_State* L, lua_State* co, int args, bool wrap);
  static int NestedError(lua_State* L, bool wrap);
  static int ResumeNestedStep(lua_State* L, int, lua_KContext wrap);
  static int CoroutineResume(lua_State* L);
  static int WrapCall(lua_State* L);
  static int CoroutineWrap(lua_State* L);
  // the libraries, without what a script must not have
  static int Load(lua_State* L);
  static int SetMetatable(lua_State* L);
  static int IoLines(lua_State* L);
  static void KeepOnly(lua_State* L, const char* name, std::initializer_list<const char*> kept);
  // Opens the libraries a script keeps and the functions it calls, and
  // makes the runner's error values and its reference to string.find.
  static void OpenLibraries(ScriptRunner& runner, lua_State* L);
  static int NewErrorValue(lua_State* L, const char* text);
};

}  // namespace quorvel
