#pragma once

#include "utilities/timecode/KUValueTransformer.h"

// The connection lights of the volume lists: "volumesView_connectionIndicator_online.png" or
// "…_offline.png". The first reads an offline flag: only a number whose boolean value is NO is
// online. The negated one reads an online flag: only a number whose boolean value is YES is
// online. Anything else, no value included, is offline for both.
class KXOnlineStatusToImageValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXOnlineStatusToImageValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    QVariant transformedValue(const QVariant& value) const override;

    static QVariant onlineImage();
    static QVariant offlineImage();
};

// The volumes table's name for the offline-flag light.
class KXOnlineValueTransformer : public KXOnlineStatusToImageValueTransformer
{
    KP_OBJECT(KXOnlineValueTransformer)
};

class KXOnlineStatusNegatedToImageValueTransformer : public KUValueTransformer
{
    KP_OBJECT(KXOnlineStatusNegatedToImageValueTransformer)
public:
    QMetaType transformedValueClass() const override;
    QVariant transformedValue(const QVariant& value) const override;
};
