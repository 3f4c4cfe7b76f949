#pragma once

// Runs the event loop for about ms milliseconds so the window stays alive during long work.
// ms < 0 handles the pending events once and returns.
void DoEvents(int ms);
