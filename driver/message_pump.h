// Draining the thread's message queue between entries, so the banner paints
// while the run works. A WM_QUIT found there stops the run for good.
#pragma once

// Set once a WM_QUIT was taken from the queue; never cleared by the run.
extern bool quitRequested;

// Takes every waiting message without blocking, translating and dispatching
// each; a WM_QUIT sets quitRequested and ends the draining undispatched.
void PumpMessages();
