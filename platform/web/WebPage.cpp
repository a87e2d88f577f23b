#include "platform/web/WebPage.hpp"

// The page side, in js/page.js.
extern "C" void fw_page_signal_js(const char* type, const char* detail);

namespace fw::web {

void pageStarted() { fw_page_signal_js("cindergrid-started", ""); }

void pageEnded(const std::string& error) { fw_page_signal_js("cindergrid-ended", error.c_str()); }

} // namespace fw::web
