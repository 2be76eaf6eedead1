/*
 * Writes the wall-clock time of the view's first successful page load to stderr, only when the
 * environment asks.
 */
#include "gui/startup_log.h"

#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <memory>

namespace halvoran {

void LogFirstPageLoadIfAsked(QWebEngineView* view) {
    if (qEnvironmentVariableIsEmpty("HALVORAN_LOG_STARTUP")) return;
    // Shared with its own lambda, so the handler disconnects itself after the first successful
    // load; failed loads keep it waiting.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(view, &QWebEngineView::loadFinished, view, [connection](bool ok) {
        if (!ok) return;
        QObject::disconnect(*connection);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        std::fprintf(stderr, "halvoran-config: first page loaded at %lld.%06lld\n", us / 1000000, us % 1000000);
        std::fflush(stderr);
    });
}

}  // namespace halvoran
