#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

// The role of the object that writes render job bundles (the media operations supply it).
inline const QString KXRenderBundleProviderRole = QStringLiteral("com.korvane.renderBundleProvider");

// Writes the render job bundles of render tasks: one per render configuration of a task, each
// rendering into its configuration's destination path's absolutePath.
class KXRenderBundleProviding : public KPObject
{
    KP_OBJECT(KXRenderBundleProviding)

public:
    // Each task's uid to the ordered paths of the bundles written for it; none when it made
    // nothing. Called in the tasks' context, under its lock.
    virtual std::optional<QHash<QString, QStringList>> renderBundlePathsForRenderTasks(const QList<KXRenderTaskRef>& tasks) = 0;
};
