#pragma once
// Runs a closure on the main thread and hands its result back to the caller:
// a direct call when already there, else a synchronous hop through the main
// loop's queue. Never call it while holding a lock the main thread may want.
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/result.h"

namespace nolu {

inline constexpr const char* kMainThreadDispatchFailed =
    "main thread dispatch failed: receiving on a closed channel";

// Loop is the main loop: is_main_thread() and post(std::function<void()>).
// F returns R (not void). The result is R, or an error when the closure was
// dropped without running (the loop went away).
template <class Loop, class F, class R = std::invoke_result_t<F>>
Result<R> run_on_main_thread(Loop& loop, F&& fn) {
  static_assert(!std::is_void_v<R>, "return a value (for example bool) from the closure");
  if (loop.is_main_thread()) return Result<R>(fn());
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> future = promise->get_future();
  // The promise is owned by the queued closure: if the queue drops it unrun,
  // the future sees a broken promise instead of waiting forever.
  struct Job {
    std::shared_ptr<std::promise<R>> promise;
    std::decay_t<F> fn;
    void operator()() { promise->set_value(fn()); }
  };
  loop.post(
      [job = std::make_shared<Job>(Job{std::move(promise), std::forward<F>(fn)})] { (*job)(); });
  try {
    return Result<R>(future.get());
  } catch (const std::future_error&) {
    return make_error(kMainThreadDispatchFailed);
  }
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// For work that can itself fail (F returns Result<T>): its own errors pass
// through unchanged, and a closure that never ran gives the dispatch error.
template <class Loop, class F, class R = std::invoke_result_t<F>>
requires IsResult<R>::value R run_on_main_sync(Loop& loop, F&& fn) {
  Result<R> outer = run_on_main_thread(loop, std::forward<F>(fn));
  if (!outer) return Error{outer.error()};
  return std::move(outer).value();
}

}  // namespace nolu
