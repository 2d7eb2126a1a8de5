#include "automation/script_runner_internals.h"

#include <lua.hpp>

#include <initializer_list>

// Lua raises errors and yields with longjmp: a C function that Lua calls
// must hold no object with a destructor where it may raise or yield. Such
// functions below do their C++ work in inner blocks and raise after them.

namespace quorvel {

// --- the script's coroutines ---

// coroutine.resume, and the functions coroutine.wrap makes: as Lua's own,
// except that a yield for the host (a slice or a wait) in the resumed
// coroutine is passed on up to the runner, and the coroutine resumed
// again when the runner resumes the script.
int ScriptRunner::Internals::ResumeNested(lua_State* L, lua_State* co, int args, bool wrap) {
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

int ScriptRunner::Internals::NestedError(lua_State* L, bool wrap) {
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

int ScriptRunner::Internals::ResumeNestedStep(lua_State* L, int, lua_KContext wrap) {
  lua_State* co = wrap != 0 ? lua_tothread(L, lua_upvalueindex(1)) : lua_tothread(L, 1);
  return ResumeNested(L, co, 0, wrap != 0);
}

int ScriptRunner::Internals::CoroutineResume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argexpected(L, co != nullptr, 1, "coroutine");
  return ResumeNested(L, co, lua_gettop(L) - 1, false);
}

int ScriptRunner::Internals::WrapCall(lua_State* L) {
  return ResumeNested(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L), true);
}

int ScriptRunner::Internals::CoroutineWrap(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  lua_pushcclosure(L, &WrapCall, 1);
  return 1;
}

// --- the libraries, without what a script must not have ---

// load, for text chunks only.
int ScriptRunner::Internals::Load(lua_State* L) {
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
int ScriptRunner::Internals::SetMetatable(lua_State* L) {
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
int ScriptRunner::Internals::IoLines(lua_State* L) {
  luaL_checkstring(L, 1);
  const int given = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, given, LUA_MULTRET);
  return lua_gettop(L);
}

// Replaces the global library `name` by a table of only the `kept` fields.
void ScriptRunner::Internals::KeepOnly(lua_State* L, const char* name, std::initializer_list<const char*> kept) {
  lua_getglobal(L, name);
  lua_createtable(L, 0, static_cast<int>(kept.size()));
  for (const char* field : kept) {
    lua_getfield(L, -2, field);
    lua_setfield(L, -2, field);
  }
  lua_setglobal(L, name);
  lua_pop(L, 1);
}

void ScriptRunner::Internals::OpenLibraries(ScriptRunner& runner, lua_State* L) {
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

  OpenFunctions(L);

  // The error values of the failures that are no Lua errors: tables that
  // a script's pcall can print.
  runner.port_closed_ = NewErrorValue(L, "port closed");
  runner.unsliceable_ = NewErrorValue(L, "ran too long where it cannot be interrupted");
}

int ScriptRunner::Internals::NewErrorValue(lua_State* L, const char* text) {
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

}  // namespace quorvel
