#include "automation/script_runner.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "automation/checksums.h"
#include "automation/hex_pattern.h"
#include "engine/crc16_text.h"

// Lua raises errors and yields with longjmp: a C function that Lua calls
// must hold no object with a destructor where it may raise or yield. Such
// functions below do their C++ work in inner blocks and raise after them.

namespace quorvel {

namespace {

constexpr char kChunkName[] = "=script";
constexpr std::string_view kPosition = "script:";

// The longest wait a script can ask for, so that a deadline cannot
// overflow: about 115 days.
constexpr lua_Integer kMaxWaitMs = 10'000'000'000;

lua_Integer WaitMsArgument(lua_State* L, int arg) {
  return std::clamp<lua_Integer>(luaL_checkinteger(L, arg), 0, kMaxWaitMs);
}

ScriptRunner*& RunnerSlot(lua_State* L) { return *static_cast<ScriptRunner**>(lua_getextraspace(L)); }

// The line of the script the innermost running function of the script's
// own chunk is at in `L`, 0 when none is.
int ScriptLine(lua_State* L) {
  lua_Debug ar;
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

struct ScriptRunner::Internals {
  static ScriptRunner& Of(lua_State* L) { return *RunnerSlot(L); }

  static void* Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
    auto& runner = *static_cast<ScriptRunner*>(ud);
    const std::size_t old = block != nullptr ? old_size : 0;
    if (new_size == 0) {
      runner.memory_used_ -= old;
      std::free(block);
      return nullptr;
    }
    if (runner.limit_on_ && new_size > old && runner.memory_used_ + (new_size - old) > runner.memory_limit_) {
      return nullptr;
    }
    void* grown = std::realloc(block, new_size);
    if (grown != nullptr) runner.memory_used_ = runner.memory_used_ - old + new_size;
    return grown;
  }

  // Whether a yield from `L` reaches the runner: L can yield, and so can
  // every coroutine that resumed it.
  static bool CanYield(ScriptRunner& runner, lua_State* L) {
    return runner.current_ != nullptr && runner.unyieldable_depth_ == 0 && lua_isyieldable(L) != 0;
  }

  static int Raise(lua_State* L, int value) {
    ScriptRunner& runner = Of(L);
    runner.raised_line_ = ScriptLine(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, value);
    return lua_error(L);
  }

  static void Hook(lua_State* L, lua_Debug*) {
    ScriptRunner& runner = Of(L);
    const std::int64_t ran = runner.clock_() - runner.slice_start_;
    if (ran < kSliceMs && !runner.stop_requested_) return;
    if (CanYield(runner, L)) {
      runner.current_->wait = Wait::kReady;
      runner.host_yield_ = true;
      lua_yield(L, 0);
      return;
    }
    if (ran >= kMaxUnsliceableMs) Raise(L, runner.unsliceable_);
  }

  // --- waits ---

  static int Yield(lua_State* L, Wait wait, lua_KFunction next) {
    ScriptRunner& runner = Of(L);
    runner.current_->wait = wait;
    runner.host_yield_ = true;
    return lua_yieldk(L, 0, 0, next);
  }

  static int CheckCanWait(lua_State* L) {
    if (!CanYield(Of(L), L)) return luaL_error(L, "attempt to yield across a C-call boundary");
    return 0;
  }

  static int Recv(lua_State* L) {
    const lua_Integer timeout = WaitMsArgument(L, 1);
    const lua_Integer count = luaL_optinteger(L, 2, 0);
    luaL_argcheck(L, lua_isnoneornil(L, 2) || count >= 1, 2, "at least 1 byte expected");
    lua_settop(L, 2);
    CheckCanWait(L);
    ScriptRunner& runner = Of(L);
    runner.current_->deadline = runner.clock_() + timeout;
    return RecvStep(L, 0, 0);
  }

  static int RecvStep(lua_State* L, int, lua_KContext) {
    ScriptRunner& runner = Of(L);
    const auto count = static_cast<std::size_t>(lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2));
    const bool enough = !runner.pending_.empty() && (count == 0 || runner.pending_.size() >= count);
    if (!enough && runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kRecv, &RecvStep);
    if (runner.pending_.empty()) {
      lua_pushnil(L);
      return 1;
    }
    const std::size_t taken = count == 0 ? runner.pending_.size() : std::min(count, runner.pending_.size());
    lua_pushlstring(L, runner.pending_.data(), taken);
    runner.pending_.erase(0, taken);
    return 1;
  }

  static int Expect(lua_State* L) {
    luaL_checkstring(L, 1);
    const lua_Integer timeout = WaitMsArgument(L, 2);
    lua_settop(L, 2);
    CheckCanWait(L);
    ScriptRunner& runner = Of(L);
    runner.current_->deadline = runner.clock_() + timeout;
    return ExpectStep(L, 0, 0);
  }

  static int ExpectStep(lua_State* L, int, lua_KContext) {
    ScriptRunner& runner = Of(L);
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runner.find_);
    lua_pushlstring(L, runner.pending_.data(), runner.pending_.size());
    lua_pushvalue(L, 1);
    lua_call(L, 2, LUA_MULTRET);
    const int results = lua_gettop(L) - base;
    if (!lua_isnil(L, base + 1)) {
      // start, end, captures... -> the match, captures...
      const auto first = static_cast<std::size_t>(lua_tointeger(L, base + 1));
      const auto last = static_cast<std::size_t>(lua_tointeger(L, base + 2));
      lua_pushlstring(L, runner.pending_.data() + first - 1, last + 1 - first);
      lua_replace(L, base + 2);
      lua_remove(L, base + 1);
      runner.pending_.erase(0, last);
      return results - 1;
    }
    lua_settop(L, base);
    if (runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kExpect, &ExpectStep);
    runner.pending_.clear();
    lua_pushnil(L);
    return 1;
  }

  static int WaitMs(lua_State* L) {
    const lua_Integer ms = WaitMsArgument(L, 1);
    CheckCanWait(L);
    ScriptRunner& runner = Of(L);
    runner.current_->deadline = runner.clock_() + ms;
    return WaitStep(L, 0, 0);
  }

  static int WaitStep(lua_State* L, int, lua_KContext) {
    ScriptRunner& runner = Of(L);
    if (runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kTime, &WaitStep);
    return 0;
  }

  static int Now(lua_State* L) {
    lua_pushinteger(L, Of(L).clock_());
    return 1;
  }

  static int OnReceive(lua_State* L) {
    ScriptRunner& runner = Of(L);
    if (!lua_isnoneornil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_unref(L, LUA_REGISTRYINDEX, runner.handler_function_);
    runner.handler_function_ = LUA_NOREF;
    runner.handler_pending_.clear();
    if (!lua_isnoneornil(L, 1)) {
      lua_settop(L, 1);
      runner.handler_function_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 0;
  }

  // --- the port ---

  static int SendBytes(lua_State* L, const char* bytes, std::size_t size) {
    ScriptRunner& runner = Of(L);
    if (runner.closing_) return 0;
    if (!runner.host_.Send(std::string_view(bytes, size))) return Raise(L, runner.port_closed_);
    return 0;
  }

  static int Send(lua_State* L) {
    std::size_t size = 0;
    const char* bytes = luaL_checklstring(L, 1, &size);
    return SendBytes(L, bytes, size);
  }

  static int SendHex(lua_State* L) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    static const char* const kCrcNames[] = {"hi", "lo", nullptr};
    const int crc = lua_isnoneornil(L, 2) ? -1 : luaL_checkoption(L, 2, nullptr, kCrcNames);
    luaL_Buffer buffer;
    char* out = luaL_buffinitsize(L, &buffer, size / 2 + 2);
    std::size_t length = 0;
    bool valid = false;
    {
      std::optional<std::string> bytes = ParseHexBytes(std::string_view(text, size));
      if (bytes) {
        valid = true;
        if (crc >= 0) {
          const std::uint16_t value = Crc16Bytes(*bytes);
          const char high = static_cast<char>(value >> 8);
          const char low = static_cast<char>(value & 0xFF);
          bytes->push_back(crc == 0 ? high : low);
          bytes->push_back(crc == 0 ? low : high);
        }
        std::memcpy(out, bytes->data(), bytes->size());
        length = bytes->size();
      }
    }
    if (!valid) return luaL_argerror(L, 1, "not a hex text");
    luaL_pushresultsize(&buffer, length);
    std::size_t sent_size = 0;
    const char* sent = lua_tolstring(L, -1, &sent_size);
    return SendBytes(L, sent, sent_size);
  }

  static int Dtr(lua_State* L) {
    luaL_checkany(L, 1);
    Of(L).host_.SetDtr(lua_toboolean(L, 1) != 0);
    return 0;
  }

  static int Rts(lua_State* L) {
    luaL_checkany(L, 1);
    Of(L).host_.SetRts(lua_toboolean(L, 1) != 0);
    return 0;
  }

  static int Reset(lua_State* L) {
    lua_pushboolean(L, Of(L).host_.PulseReset() ? 1 : 0);
    return 1;
  }

  static int Break(lua_State* L) {
    const lua_Integer ms = luaL_checkinteger(L, 1);
    luaL_argcheck(L, ms >= 1 && ms <= 60000, 1, "1 to 60000 ms expected");
    lua_pushboolean(L, Of(L).host_.SendBreak(static_cast<int>(ms)) ? 1 : 0);
    return 1;
  }

  // --- output ---

  static int Print(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int k = 1; k <= count; ++k) {
      if (k > 1) luaL_addchar(&buffer, '\t');
      luaL_tolstring(L, k, nullptr);
      luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    ScriptRunner& runner = Of(L);
    if (!runner.closing_) runner.host_.Print(std::string_view(text, size));
    return 0;
  }

  static int Log(lua_State* L) {
    std::size_t size = 0;
    const char* text = luaL_tolstring(L, 1, &size);
    ScriptRunner& runner = Of(L);
    if (!runner.closing_) runner.host_.Log(std::string_view(text, size));
    return 0;
  }

  // --- bytes ---

  static int Hex(lua_State* L) {
    std::size_t size = 0;
    const char* bytes = luaL_checklstring(L, 1, &size);
    luaL_Buffer buffer;
    char* out = luaL_buffinitsize(L, &buffer, size * 3 + 1);
    std::size_t length = 0;
    {
      const std::string text = HexText(std::string_view(bytes, size));
      std::memcpy(out, text.data(), text.size());
      length = text.size();
    }
    luaL_pushresultsize(&buffer, length);
    return 1;
  }

  static int Unhex(lua_State* L) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    luaL_Buffer buffer;
    char* out = luaL_buffinitsize(L, &buffer, size / 2 + 1);
    std::size_t length = 0;
    bool valid = false;
    {
      const std::optional<std::string> bytes = ParseHexBytes(std::string_view(text, size));
      if (bytes) {
        valid = true;
        std::memcpy(out, bytes->data(), bytes->size());
        length = bytes->size();
      }
    }
    if (!valid) return luaL_argerror(L, 1, "not a hex text");
    luaL_pushresultsize(&buffer, length);
    return 1;
  }

  template <auto check>
  static int Check(lua_State* L) {
    std::size_t size = 0;
    const char* bytes = luaL_checklstring(L, 1, &size);
    lua_pushinteger(L, static_cast<lua_Integer>(check(std::string_view(bytes, size))));
    return 1;
  }

  // --- the script's coroutines ---

  // coroutine.resume, and the functions coroutine.wrap makes: as Lua's own,
  // except that a yield for the host (a slice or a wait) in the resumed
  // coroutine is passed on up to the runner, and the coroutine resumed
  // again when the runner resumes the script.
  static int ResumeNested(lua_State* L, lua_State* co, int args, bool wrap) {
    ScriptRunner& runner = Of(L);
    if (co == runner.main_.thread || co == runner.handler_.thread) {
      lua_pop(L, args);
      lua_pushliteral(L, "cannot resume non-suspended coroutine");
      return NestedError(L, wrap);
    }
    if (lua_checkstack(co, args) == 0) {
      lua_pop(L, args);
      lua_pushliteral(L, "too many arguments to resume");
      return NestedError(L, wrap);
    }
    lua_xmove(L, co, args);
    const bool passes = CanYield(runner, L);
    if (!passes) ++runner.unyieldable_depth_;
    int results = 0;
    runner.host_yield_ = false;
    const int status = lua_resume(co, L, args, &results);
    if (!passes) --runner.unyieldable_depth_;
    if (status == LUA_YIELD && runner.host_yield_) {
      lua_pop(co, results);
      // Only a chain that can yield lets a host's yield start (CanYield).
      return lua_yieldk(L, 0, wrap ? 1 : 0, &ResumeNestedStep);
    }
    if (status == LUA_OK || status == LUA_YIELD) {
      if (lua_checkstack(L, results + 1) == 0) {
        lua_pop(co, results);
        lua_pushliteral(L, "too many results to resume");
        return NestedError(L, wrap);
      }
      if (!wrap) lua_pushboolean(L, 1);
      lua_xmove(co, L, results);
      return results + (wrap ? 0 : 1);
    }
    lua_xmove(co, L, 1);
    return NestedError(L, wrap);
  }

  static int NestedError(lua_State* L, bool wrap) {
    if (wrap) {
      if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
      }
      return lua_error(L);
    }
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }

  static int ResumeNestedStep(lua_State* L, int, lua_KContext wrap) {
    lua_State* co = wrap != 0 ? lua_tothread(L, lua_upvalueindex(1)) : lua_tothread(L, 1);
    return ResumeNested(L, co, 0, wrap != 0);
  }

  static int CoroutineResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argexpected(L, co != nullptr, 1, "coroutine");
    return ResumeNested(L, co, lua_gettop(L) - 1, false);
  }

  static int WrapCall(lua_State* L) {
    return ResumeNested(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L), true);
  }

  static int CoroutineWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, &WrapCall, 1);
    return 1;
  }

  // --- the libraries, without what a script must not have ---

  // load, for text chunks only.
  static int Load(lua_State* L) {
    const int given = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (given >= 2) {
      lua_pushvalue(L, 2);
    } else {
      lua_pushnil(L);
    }
    lua_pushliteral(L, "t");
    if (given >= 4) lua_pushvalue(L, 4);
    lua_call(L, given >= 4 ? 4 : 3, LUA_MULTRET);
    return lua_gettop(L) - given;
  }

  // setmetatable, refusing finalisers: Lua runs a __gc function with its
  // hooks off, so a finaliser that loops could never be sliced or stopped.
  static int SetMetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
      lua_pushliteral(L, "__gc");
      const bool finaliser = lua_rawget(L, 2) != LUA_TNIL;
      lua_pop(L, 1);
      if (finaliser) return luaL_argerror(L, 2, "__gc is not available to scripts");
    }
    const int given = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, given, LUA_MULTRET);
    return lua_gettop(L);
  }

  // io.lines, for a named file only (without one it reads standard input,
  // which would block the window).
  static int IoLines(lua_State* L) {
    luaL_checkstring(L, 1);
    const int given = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, given, LUA_MULTRET);
    return lua_gettop(L);
  }

  // Replaces the global library `name` by a table of only the `kept` fields.
  static void KeepOnly(lua_State* L, const char* name, std::initializer_list<const char*> kept) {
    lua_getglobal(L, name);
    lua_createtable(L, 0, static_cast<int>(kept.size()));
    for (const char* field : kept) {
      lua_getfield(L, -2, field);
      lua_setfield(L, -2, field);
    }
    lua_setglobal(L, name);
    lua_pop(L, 1);
  }

  static void OpenLibraries(ScriptRunner& runner, lua_State* L) {
    static const luaL_Reg kLibraries[] = {
        {LUA_GNAME, luaopen_base},       {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},   {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_IOLIBNAME, luaopen_io},     {LUA_OSLIBNAME, luaopen_os},
    };
    for (const luaL_Reg& library : kLibraries) {
      luaL_requiref(L, library.name, library.func, 1);
      lua_pop(L, 1);
    }
    // Without the package library there is no require, so no searcher loads
    // a C module. (luaL_requiref's table of loaded libraries stays in the
    // registry, out of the script's reach: error messages name functions
    // by it.)

    for (const char* removed : {"dofile", "loadfile"}) {
      lua_pushnil(L);
      lua_setglobal(L, removed);
    }
    lua_getglobal(L, "load");
    lua_pushcclosure(L, &Load, 1);
    lua_setglobal(L, "load");
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, &SetMetatable, 1);
    lua_setglobal(L, "setmetatable");

    KeepOnly(L, LUA_OSLIBNAME, {"clock", "date", "difftime", "getenv", "time", "remove", "rename", "tmpname"});
    lua_getglobal(L, LUA_IOLIBNAME);
    lua_getfield(L, -1, "lines");
    lua_pushcclosure(L, &IoLines, 1);
    lua_setfield(L, -2, "lines");
    lua_pop(L, 1);
    KeepOnly(L, LUA_IOLIBNAME, {"open", "lines", "type", "tmpfile"});

    lua_getglobal(L, LUA_COLIBNAME);
    lua_pushcfunction(L, &CoroutineResume);
    lua_setfield(L, -2, "resume");
    lua_pushcfunction(L, &CoroutineWrap);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "find");
    runner.find_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    static const luaL_Reg kFunctions[] = {
        {"send", &Send},
        {"send_text", &Send},
        {"send_hex", &SendHex},
        {"recv", &Recv},
        {"expect", &Expect},
        {"on_receive", &OnReceive},
        {"wait", &WaitMs},
        {"now", &Now},
        {"dtr", &Dtr},
        {"rts", &Rts},
        {"reset", &Reset},
        {"brk", &Break},
        {"print", &Print},
        {"log", &Log},
        {"hex", &Hex},
        {"unhex", &Unhex},
        {"crc16", &Check<&Crc16Bytes>},
        {"sum8", &Check<&Sum8>},
        {"xor8", &Check<&Xor8>},
        {"crc8", &Check<&Crc8>},
        {"crc16_ccitt", &Check<&Crc16Ccitt>},
        {"crc32", &Check<&Crc32>},
        {nullptr, nullptr},
    };
    lua_pushglobaltable(L);
    luaL_setfuncs(L, kFunctions, 0);
    lua_pop(L, 1);

    // The error values of the failures that are no Lua errors: tables that
    // a script's pcall can print.
    runner.port_closed_ = NewErrorValue(L, "port closed");
    runner.unsliceable_ = NewErrorValue(L, "ran too long where it cannot be interrupted");
  }

  static int NewErrorValue(lua_State* L, const char* text) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, text);
    lua_pushcclosure(L, [](lua_State* L) -> int {
      lua_pushvalue(L, lua_upvalueindex(1));
      return 1;
    }, 1);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
};

ScriptRunner::ScriptRunner(ScriptHost& host, Clock clock) : host_(host), clock_(std::move(clock)) {
  handler_function_ = LUA_NOREF;
  port_closed_ = LUA_NOREF;
  unsliceable_ = LUA_NOREF;
  find_ = LUA_NOREF;
}

ScriptRunner::~ScriptRunner() { Close(); }

bool ScriptRunner::Open() {
  memory_used_ = 0;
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
  if (Due(main_, clock_())) Resume(main_);
  if (state_ == ScriptState::kRunning && Due(handler_, clock_())) Resume(handler_);
  if (state_ == ScriptState::kRunning) StartHandler();
  FinishIfDone();
}

void ScriptRunner::Received(std::string_view bytes) {
  if (state_ != ScriptState::kRunning || bytes.empty()) return;
  auto keep = [&](std::string& buffer) {
    buffer.append(bytes);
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
    if (!host_yield_) Fail({ScriptFailure::kError, ScriptLine(task.thread), "attempt to yield from outside a coroutine"});
  } else if (status == LUA_OK) {
    if (&task == &main_) main_done_ = true;
    EndTask(task);
  } else {
    FailWith(task.thread);
  }
  if (stop_requested_) Stop();
}

void ScriptRunner::EndTask(Task& task) {
  luaL_unref(state_lua_, LUA_REGISTRYINDEX, task.ref);
  task = {};
}

void ScriptRunner::FinishIfDone() {
  if (state_ != ScriptState::kRunning || !main_done_) return;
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
    const std::int64_t at = task->wait == Wait::kReady ? kAtOnce : task->deadline;
    if (!wake || at < *wake) wake = at;
  }
  return wake;
}

}  // namespace quorvel
