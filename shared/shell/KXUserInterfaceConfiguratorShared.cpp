/*
 * Stores two views and, in awakeFromNib, gives each the same theme colour. The setters apply
 * nothing themselves, so a view set after awakeFromNib keeps its background until that is called
 * again.
 */
#include "shared/shell/KXUserInterfaceConfiguratorShared.h"

#include "shared/shell/KXXandorackColorProvider.h"
#include "shared/shell/YRTimelineNavigatorView.h"
#include "shared/shell/YRTimelineView.h"

KXUserInterfaceConfiguratorShared::KXUserInterfaceConfiguratorShared(QObject* parent) : QObject(parent) {}

void KXUserInterfaceConfiguratorShared::setTimelineView(YRTimelineView* view)
{
    mTimelineView = view;
}

void KXUserInterfaceConfiguratorShared::setTimelineNavigatorView(YRTimelineNavigatorView* view)
{
    mTimelineNavigatorView = view;
}

void KXUserInterfaceConfiguratorShared::awakeFromNib()
{
    // Either view may be unset or already destroyed; QPointer then reads as null.
    if (mTimelineView)
        mTimelineView->setBackgroundColor(KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>());
    if (mTimelineNavigatorView)
        mTimelineNavigatorView->setBackgroundColor(
            KIColorizer::colorForIdentifier(KXColorKeyContentGeneralBackground).value<QColor>());
}
