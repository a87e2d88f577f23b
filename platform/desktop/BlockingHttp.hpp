#pragma once
// The desktop hosts' HTTP call itself, made on the request thread of DesktopHttp.cpp: Linux's with
// libcurl, Windows' with WinHTTP.
#include "platform/Http.hpp"

namespace fw::host {

// Sends `request` and waits for the whole answer: at most 10 s to connect, 30 s in all.
HttpAnswer performHttp(const HttpRequest& request);

} // namespace fw::host
