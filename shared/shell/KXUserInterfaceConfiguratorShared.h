#pragma once

#include <QObject>
#include <QPointer>

class YRTimelineNavigatorView;
class YRTimelineView;

// Placed in a view layout beside a timeline strip and its navigator: once the layout is loaded
// (awakeFromNib) both views take the theme's general content background. Neither view is owned.
class KXUserInterfaceConfiguratorShared : public QObject
{
public:
    explicit KXUserInterfaceConfiguratorShared(QObject* parent = nullptr);

    YRTimelineView* timelineView() const { return mTimelineView; }
    void setTimelineView(YRTimelineView* view);
    YRTimelineNavigatorView* timelineNavigatorView() const { return mTimelineNavigatorView; }
    void setTimelineNavigatorView(YRTimelineNavigatorView* view);

    void awakeFromNib();

private:
    QPointer<YRTimelineView> mTimelineView;
    QPointer<YRTimelineNavigatorView> mTimelineNavigatorView;
};
