#pragma once
// The desktop hosts' HTTP call itself, made on the request thread of DesktopHttp.cpp: Linux's with
// libcurl, Windows' with WinHTTP.
#include "platform/Http.hpp"

namespace fw::host {

// Sends `request` and waits for the whole answer (HttpClient::create tells how long at most).
HttpAnswer performHttp(const HttpRequest& request);

} // namespace fw::host
