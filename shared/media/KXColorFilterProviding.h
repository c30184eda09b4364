#pragma once

#include "model/KXModelForward.h"

#include <QVariantMap>
#include <memory>

class KPFilter;

// The role whose class gives a video version's colour filter (the camera's filter with its
// grade) and the values to set on it.
inline const QString KXColorFilterProviderRole = QStringLiteral("com.korvane.filterProvider.color");

// What the class registered for the colour role answers per video version, beside the timeline
// item operations of KRFilterProviding. The caller holds the version's context. Output modes:
// 0 playback, 1 render, 2 preview image, 3 still image.
class KXColorFilterProviding
{
public:
    virtual ~KXColorFilterProviding() = default;
    // Null for no filter.
    virtual std::shared_ptr<KPFilter> filterForVideoVersion(const KXVideoVersionRef& version, int outputMode) = 0;
    virtual QVariantMap filterParametersForVideoVersion(const KXVideoVersionRef& version, int outputMode) = 0;
};
