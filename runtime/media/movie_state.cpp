// MOVIE state: no command starts a MOVIE yet, so nothing is ever active and finishing
// one is a no-op; the MOVIE module replaces this file's bodies when it arrives.
#include "runtime/media/movie_state.h"

namespace {
int32_t g_movie_active = 0;
}

int32_t movie_is_active() { return g_movie_active; }

void movie_finish(int32_t /*report*/) {
  if (!g_movie_active) return;
  g_movie_active = 0;
}

void movie_exit_handler() {
  if (g_movie_active) movie_finish(0);
}
