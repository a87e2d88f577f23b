#pragma once
// What the page tells the program through fw_web_page_event(). js/page.js sends these numbers by
// the same names (fwPageEvent); a test of the desktop build reads both files and fails when they differ.
namespace fw::web {

enum PageEvent { HIDDEN = 1, SHOWN = 2, BLUR = 3, FOCUS = 4, RESIZE = 5 };

} // namespace fw::web
