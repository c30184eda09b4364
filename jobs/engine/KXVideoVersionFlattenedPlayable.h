#pragma once

#include "model/KXModelForward.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/store/KPManagedObjectID.h"

#include <memory>

// A playable that holds a plain copy of what the rendering layer needs from a clip version,
// and the version's object identifier so that the application can find the version again. It
// is a snapshot: made once, it never follows later changes of the version.
class KXVideoVersionFlattenedPlayable : public KRPlayable
{
public:
    // Copies the version's values (on the thread that owns its context).
    explicit KXVideoVersionFlattenedPlayable(const KXVideoVersionRef& version);

    const KPManagedObjectID& objectID() const { return mObjectID; }
    void setObjectID(const KPManagedObjectID& objectID) { mObjectID = objectID; }
    void copyValuesFromVideoVersion(const KXVideoVersionRef& version);

private:
    KPManagedObjectID mObjectID;
};

using KXVideoVersionFlattenedPlayableRef = std::shared_ptr<KXVideoVersionFlattenedPlayable>;
