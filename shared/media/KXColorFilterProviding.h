#pragma once

#include "model/KXModelForward.h"

#include <QVariantMap>
#include <memory>

class KPFilter;

// What a class registered for the colour role (KXColorFilterProviderRole) answers per video
// version, beside the timeline item operations of KRFilterProviding: posters ask it directly. The caller holds the version's
// context. Output modes: 0 playback, 1 render, 2 preview image, 3 still image.
class KXColorFilterProviding
{
public:
    virtual ~KXColorFilterProviding() = default;
    // Null for no filter.
    virtual std::shared_ptr<KPFilter> filterForVideoVersion(const KXVideoVersionRef& version, qint64 outputMode) const = 0;
    virtual QVariantMap filterParametersForVideoVersion(const KXVideoVersionRef& version, qint64 outputMode) const = 0;
};
