#pragma once
// The page a program runs in, in a browser: the canvas is its window, and the page's own events
// stand for what a window manager tells a desktop program.
//
// - The canvas (#canvas) shows the whole stage as large as the page allows at the stage's aspect,
//   centred, at the screen's pixel ratio, whichever renderer draws; it follows the page's size
//   and pixel ratio. The window's size is the canvas's in pixels. The stage keeps its size: only
//   the pointer's mapping and the scale images are prepared for change.
// - Hiding the page (another tab, another app, the page closing) or the browser window losing
//   the focus is the window's focus loss: "deactivate" goes to the stage at once, not at the next
//   frame (a hidden page gets none), and the data folder is saved into the browser's storage.
//   Coming back is "activate".
// - The browser starts sound only after the player's first gesture: until the output runs,
//   effects are skipped (AudioGate) instead of sounding all at once later; the page's gestures
//   start the output, the first one making the page's audio context. The mixer mixes on the main
//   thread, a little ahead, into a queue that an audio worklet plays (WebSound.cpp).
// - The page learns when the first frame was drawn (the loading screen goes) and when the program
//   ended, through events on the document: "cindergrid-started" and "cindergrid-ended" (whose
//   detail is the error text, empty for a normal end).
#include <string>

namespace fw::web {

void pageStarted();
void pageEnded(const std::string& error);

// The sound output (WebSound.cpp): made ready before the mixer opens, and kept fed, a fixed time
// ahead, at every frame.
void prepareSound();
void pumpSound();

} // namespace fw::web
