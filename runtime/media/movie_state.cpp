// MOVIE state as start-up, END and the exit handlers see it. MOVIE itself is not built yet:
// no command starts one, so nothing is ever active and finishing one does nothing.
#include "runtime/media/movie_state.h"

namespace {
int32_t g_movie_active = 0;
}

int32_t movie_is_active() { return g_movie_active; }

// not yet built: MOVIE (its frames, encoder and the file it closes); until then no MOVIE is
// ever active and there is nothing to finish.
void movie_finish(int32_t /*report*/) {
  if (!g_movie_active) return;
  g_movie_active = 0;
}

void movie_exit_handler() {
  if (g_movie_active) movie_finish(0);
}
