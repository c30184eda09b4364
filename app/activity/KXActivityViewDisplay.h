#pragma once

#include <QColor>
#include <QString>

class KXWorkStateHolder;

// KXActivityJob(KXDisplay) and KXActivityTask(KXDisplay): the status colour of a job or task by
// its work state, the theme's succeeded colour when finished and not failed, the failed colour
// when failed, the running colour otherwise (unscheduled, scheduled, started, paused). Also the
// key "statusColor" of both classes. KXActivityTask(KXActivityView): a task answers the keys
// "children" and "activityIcon" with nothing, so it is a leaf of the lists and shows no icon.
namespace KXActivityViewDisplay {
QString statusColorKey(const KXWorkStateHolder& item);
QColor statusColor(const KXWorkStateHolder& item);
} // namespace KXActivityViewDisplay
