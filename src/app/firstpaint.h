#pragma once
// The start-up benchmark (bench/start_up) times a start up to the main window's first paint, beside a
// bare window that paints once. Each process it starts ends itself right after that paint, with no
// teardown, so both are timed alike. The program does so only when SORVEL_EXIT_AT_FIRST_PAINT is set,
// which nothing but the benchmark sets.
class QObject;

namespace startup {

// True when the run is the benchmark's (SORVEL_EXIT_AT_FIRST_PAINT set).
bool exitAtFirstPaintAsked();

// Once window has painted for the first time (and the paint is done), writes "first paint, peak memory
// <KB> KB" on standard output and ends the process at once.
void exitAtFirstPaint(QObject* window);

}  // namespace startup
