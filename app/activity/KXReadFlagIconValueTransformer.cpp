/*
 * Maps a numeric false to the unread pixmap and everything else to an empty QVariant.
 */
#include "app/activity/KXReadFlagIconValueTransformer.h"

#include "app/shell/KXShellImages.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

#include <QPixmap>

KP_REGISTER_CLASS(KXReadFlagIconValueTransformer, KUValueTransformer);

QMetaType KXReadFlagIconValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QPixmap>();
}

QVariant KXReadFlagIconValueTransformer::transformedValue(const QVariant& value) const
{
    // The number check comes first because toBool() of an invalid variant is false and would
    // otherwise pass as unread.
    if (!kpIsNumber(value) || value.toBool())
        return {};
    // "UnreadMarker.icns" is rasterised from its artwork as "UnreadMarker".
    return QVariant::fromValue(kxShellImageNamed(QStringLiteral("UnreadMarker")));
}
