// Start-up timing for benchmarks: with HALVORAN_LOG_STARTUP set in the
// environment, the program writes to stderr the wall-clock time at which the
// browser has loaded its first page (the welcome page):
//   halvoran-config: first page loaded at 1765550000.123456
// Off by default; it changes nothing else.
#pragma once

class QWebEngineView;

namespace halvoran {

void LogFirstPageLoadIfAsked(QWebEngineView* view);

}  // namespace halvoran
