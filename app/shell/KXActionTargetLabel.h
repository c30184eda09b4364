#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVersions.h"

// Sets and steps the colour label (0 "No Label" to 7) of the clips behind the selected versions.
class KXActionTargetLabel : public KXAbstractActionTargetSelectedVersions
{
    KP_OBJECT(KXActionTargetLabel)

public:
    KXActionTargetLabel();

    void setLabelOfSelectedVersionsTo(quint64 label);
    void increaseLabel();
    void decreaseLabel();
};
