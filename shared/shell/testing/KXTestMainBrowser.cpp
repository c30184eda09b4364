/*
 * Keeps a tab index and wraps each change in changeValueForKey, so that observers of
 * "tabViewIndex" hear of it.
 */
#include "shared/shell/testing/KXTestMainBrowser.h"

namespace {
const QString kKXTestMainBrowserTabViewIndex = QStringLiteral("tabViewIndex");
}

void KXTestMainBrowser::setTabViewIndex(int index)
{
    changeValueForKey(kKXTestMainBrowserTabViewIndex, [&] { mIndex = index; });
}

QVariant KXTestMainBrowser::valueForKey(const QString& key) const
{
    return key == kKXTestMainBrowserTabViewIndex ? QVariant(mIndex) : KPObject::valueForKey(key);
}
