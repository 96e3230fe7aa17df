// C++20 coroutines under their standard names, also where the standard
// library still ships them as <experimental/coroutine> (the browser build's
// libc++): the game's code stays written against std::.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
