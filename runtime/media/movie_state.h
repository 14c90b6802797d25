// The active MOVIE, as far as start-up and END need it: finishing one and the exit
// handler. With no MOVIE active both do nothing.
#pragma once

#include <cstdint>

// Closes an active MOVIE (report non-zero: failures become recoverable errors).
void movie_finish(int32_t report);
// Exit handler: movie_finish(0) when a MOVIE is still active.
void movie_exit_handler();
// 1 while a MOVIE is being written.
int32_t movie_is_active();
