/*
 * Runs a callback on a pthread with the requested stack size and waits for it, returning false if
 * the thread cannot be set up.
 */
#include "syntax/stack.h"

#include <pthread.h>

namespace qv::syntax {
namespace {

struct Start {
  void (*fn)(void*);
  void* arg;
};

void* start(void* p) {
  Start* s = static_cast<Start*>(p);
  s->fn(s->arg);
  return nullptr;
}

}  // namespace

bool run_with_stack(size_t bytes, void (*fn)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, bytes) == 0;
  Start s{fn, arg};
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, start, &s) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  // The thread reads `s` from this frame, so the frame must outlive it.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace qv::syntax
