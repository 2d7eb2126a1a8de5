/*
 * Supplies the global functions a running Lua script calls, each a C function on
 * ScriptRunner::Internals that reaches its runner through Of(L). recv, expect and wait set a
 * deadline on the task being resumed, then run a step function. The step either returns its result
 * or yields through Yield with itself as the continuation, so the runner's next resume re-enters
 * the same step and checks again. Received bytes come from the runner's pending_ buffer, and every
 * send goes through SendBytes to the host.
 */
#include "automation/script_runner_internals.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "automation/checksums.h"
#include "automation/hex_pattern.h"
#include "engine/crc16_text.h"

// Lua raises errors and yields with longjmp: a C function that Lua calls
// must hold no object with a destructor where it may raise or yield. Such
// functions below do their C++ work in inner blocks and raise after them.

namespace quorvel {

namespace {

// The longest wait a script can ask for, so that a deadline cannot
// overflow: about 115 days.
constexpr lua_Integer kMaxWaitMs = 10'000'000'000;

// Negative times become 0 and larger ones kMaxWaitMs; a non-integer argument raises through
// luaL_checkinteger.
lua_Integer WaitMsArgument(lua_State* L, int arg) {
  return std::clamp<lua_Integer>(luaL_checkinteger(L, arg), 0, kMaxWaitMs);
}

}  // namespace

// --- waits ---

int ScriptRunner::Internals::Yield(lua_State* L, Wait wait, lua_KFunction next) {
  // The wait kind tells Due and WakeAt when to resume. host_yield_ tells Resume that this yield is
  // the host's, not a bare coroutine.yield, which it treats as an error.
  ScriptRunner& runner = Of(L);
  runner.current_->wait = wait;
  runner.host_yield_ = true;
  return lua_yieldk(L, 0, 0, next);
}

int ScriptRunner::Internals::CheckCanWait(lua_State* L) {
  // luaL_error does not return, so a refused wait never sets a deadline.
  if (!CanYield(Of(L), L)) return luaL_error(L, "attempt to yield across a C-call boundary");
  return 0;
}

int ScriptRunner::Internals::Recv(lua_State* L) {
  const lua_Integer timeout = WaitMsArgument(L, 1);
  const lua_Integer count = luaL_optinteger(L, 2, 0);
  luaL_argcheck(L, lua_isnoneornil(L, 2) || count >= 1, 2, "at least 1 byte expected");
  // Fixes the stack at two slots so that RecvStep, also after a resume, finds the count at index
  // 2, nil when it was not given.
  lua_settop(L, 2);
  CheckCanWait(L);
  ScriptRunner& runner = Of(L);
  runner.current_->deadline = runner.clock_() + timeout;
  return RecvStep(L, 0, 0);
}

int ScriptRunner::Internals::RecvStep(lua_State* L, int, lua_KContext) {
  ScriptRunner& runner = Of(L);
  const auto count = static_cast<std::size_t>(lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2));
  const bool enough = !runner.pending_.empty() && (count == 0 || runner.pending_.size() >= count);
  // With count 4 and 3 bytes pending, this yields until the deadline, then returns those 3; with
  // count 0, any pending byte is enough.
  if (!enough && runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kRecv, &RecvStep);
  if (runner.pending_.empty()) {
    lua_pushnil(L);
    return 1;
  }
  const std::size_t taken = count == 0 ? runner.pending_.size() : std::min(count, runner.pending_.size());
  lua_pushlstring(L, runner.pending_.data(), taken);
  // Bytes beyond the taken ones stay for the next recv or expect.
  runner.pending_.erase(0, taken);
  return 1;
}

int ScriptRunner::Internals::Expect(lua_State* L) {
  luaL_checkstring(L, 1);
  const lua_Integer timeout = WaitMsArgument(L, 2);
  // Leaves the pattern at 1 and the timeout at 2, so ExpectStep's base is always 2.
  lua_settop(L, 2);
  CheckCanWait(L);
  ScriptRunner& runner = Of(L);
  runner.current_->deadline = runner.clock_() + timeout;
  return ExpectStep(L, 0, 0);
}

int ScriptRunner::Internals::ExpectStep(lua_State* L, int, lua_KContext) {
  ScriptRunner& runner = Of(L);
  const int base = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runner.find_);
  lua_pushlstring(L, runner.pending_.data(), runner.pending_.size());
  lua_pushvalue(L, 1);
  // Calls the saved find with the pending bytes and the pattern; above base it leaves nil, or
  // start, end and any captures.
  lua_call(L, 2, LUA_MULTRET);
  const int results = lua_gettop(L) - base;
  if (!lua_isnil(L, base + 1)) {
    // start, end, captures... -> the match, captures...
    const auto first = static_cast<std::size_t>(lua_tointeger(L, base + 1));
    const auto last = static_cast<std::size_t>(lua_tointeger(L, base + 2));
    // With pending "abOKcd" and pattern "OK", find gives 3, 4. The end slot becomes the matched
    // text "OK" and the start slot is removed, so the results shrink by one. The first 4 bytes are
    // then dropped, leaving "cd".
    lua_pushlstring(L, runner.pending_.data() + first - 1, last + 1 - first);
    lua_replace(L, base + 2);
    lua_remove(L, base + 1);
    runner.pending_.erase(0, last);
    return results - 1;
  }
  lua_settop(L, base);
  if (runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kExpect, &ExpectStep);
  // On timeout, every byte looked at is dropped.
  runner.pending_.clear();
  lua_pushnil(L);
  return 1;
}

int ScriptRunner::Internals::WaitMs(lua_State* L) {
  const lua_Integer ms = WaitMsArgument(L, 1);
  CheckCanWait(L);
  ScriptRunner& runner = Of(L);
  runner.current_->deadline = runner.clock_() + ms;
  return WaitStep(L, 0, 0);
}

int ScriptRunner::Internals::WaitStep(lua_State* L, int, lua_KContext) {
  ScriptRunner& runner = Of(L);
  if (runner.clock_() < runner.current_->deadline) return Yield(L, Wait::kTime, &WaitStep);
  return 0;
}

int ScriptRunner::Internals::Now(lua_State* L) {
  lua_pushinteger(L, Of(L).clock_());
  return 1;
}

int ScriptRunner::Internals::OnReceive(lua_State* L) {
  ScriptRunner& runner = Of(L);
  // The type is checked before the old reference is released, so a bad argument keeps the previous
  // function. Bytes kept for the previous function are discarded.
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

int ScriptRunner::Internals::SendBytes(lua_State* L, const char* bytes, std::size_t size) {
  ScriptRunner& runner = Of(L);
  // While Close runs lua_close, sends are dropped without raising.
  if (runner.closing_) return 0;
  // The error object is the registry value port_closed_, which FailWith recognises by identity and
  // reports as kPortClosed with the raised line.
  if (!runner.host_.Send(std::string_view(bytes, size))) return Raise(L, runner.port_closed_);
  return 0;
}

int ScriptRunner::Internals::Send(lua_State* L) {
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  return SendBytes(L, bytes, size);
}

int ScriptRunner::Internals::SendHex(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  static const char* const kCrcNames[] = {"hi", "lo", nullptr};
  // 0 for "hi", 1 for "lo", -1 without a second argument.
  const int crc = lua_isnoneornil(L, 2) ? -1 : luaL_checkoption(L, 2, nullptr, kCrcNames);
  luaL_Buffer buffer;
  // The buffer may raise while it is made, so it is made before the block that holds a
  // std::string; the +2 leaves room for the CRC.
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
        // For a CRC of 0x1234, "hi" appends 12 34 and "lo" appends 34 12.
        bytes->push_back(crc == 0 ? high : low);
        bytes->push_back(crc == 0 ? low : high);
      }
      std::memcpy(out, bytes->data(), bytes->size());
      length = bytes->size();
    }
  }
  // Raised after the block, once the optional string has been destroyed.
  if (!valid) return luaL_argerror(L, 1, "not a hex text");
  luaL_pushresultsize(&buffer, length);
  std::size_t sent_size = 0;
  const char* sent = lua_tolstring(L, -1, &sent_size);
  return SendBytes(L, sent, sent_size);
}

int ScriptRunner::Internals::Dtr(lua_State* L) {
  luaL_checkany(L, 1);
  // Lua truthiness applies: only nil and false turn the line off, and 0 turns it on.
  Of(L).host_.SetDtr(lua_toboolean(L, 1) != 0);
  return 0;
}

int ScriptRunner::Internals::Rts(lua_State* L) {
  luaL_checkany(L, 1);
  Of(L).host_.SetRts(lua_toboolean(L, 1) != 0);
  return 0;
}

int ScriptRunner::Internals::Reset(lua_State* L) {
  lua_pushboolean(L, Of(L).host_.PulseReset() ? 1 : 0);
  return 1;
}

int ScriptRunner::Internals::Break(lua_State* L) {
  const lua_Integer ms = luaL_checkinteger(L, 1);
  luaL_argcheck(L, ms >= 1 && ms <= 60000, 1, "1 to 60000 ms expected");
  lua_pushboolean(L, Of(L).host_.SendBreak(static_cast<int>(ms)) ? 1 : 0);
  return 1;
}

// --- output ---

int ScriptRunner::Internals::Print(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int k = 1; k <= count; ++k) {
    if (k > 1) luaL_addchar(&buffer, '\t');
    // luaL_tolstring pushes the converted value, possibly through __tostring, and luaL_addvalue
    // moves it into the buffer.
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

int ScriptRunner::Internals::Log(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_tolstring(L, 1, &size);
  ScriptRunner& runner = Of(L);
  if (!runner.closing_) runner.host_.Log(std::string_view(text, size));
  return 0;
}

// --- bytes ---

int ScriptRunner::Internals::Hex(lua_State* L) {
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  luaL_Buffer buffer;
  char* out = luaL_buffinitsize(L, &buffer, size * 3 + 1);
  std::size_t length = 0;
  {
    // Kept inside the block so that its destructor has run before luaL_pushresultsize, which may
    // raise.
    const std::string text = HexText(std::string_view(bytes, size));
    std::memcpy(out, text.data(), text.size());
    length = text.size();
  }
  luaL_pushresultsize(&buffer, length);
  return 1;
}

int ScriptRunner::Internals::Unhex(lua_State* L) {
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

// Gives one C function per checksum: check takes the bytes as a string_view, and its result
// becomes a Lua integer.
template <auto check>
int ScriptRunner::Internals::Check(lua_State* L) {
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  lua_pushinteger(L, static_cast<lua_Integer>(check(std::string_view(bytes, size))));
  return 1;
}

void ScriptRunner::Internals::OpenFunctions(lua_State* L) {
  // send and send_text share one function; the null entry ends the list.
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
}

}  // namespace quorvel
