/*
 * Opens URLs through an installed handler, or through the desktop's services when none is set.
 */
#include "platform/ui/KPWorkspace.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& openURLHandler()
{
    static std::function<bool(const QUrl&)> handler;
    return handler;
}
} // namespace

bool KPWorkspace::openURL(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    if (openURLHandler())
        return openURLHandler()(url);
    return QDesktopServices::openUrl(url);
}

void KPWorkspace::setOpenURLHandler(std::function<bool(const QUrl&)> handler)
{
    // An empty function clears the handler, so openURL() goes to QDesktopServices again.
    openURLHandler() = std::move(handler);
}
