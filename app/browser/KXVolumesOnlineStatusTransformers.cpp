/*
 * Turns a flag value into one of two connection light images. Both transformers take their images
 * from the same pair of static functions, so the offline-flag and online-flag variants show
 * identical lights and differ only in which boolean counts as online.
 */
#include "app/browser/KXVolumesOnlineStatusTransformers.h"

#include "app/shell/KXShellImages.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

#include <QPixmap>

KP_REGISTER_CLASS(KXOnlineStatusToImageValueTransformer, KUValueTransformer);
KP_REGISTER_CLASS(KXOnlineValueTransformer, KXOnlineStatusToImageValueTransformer);
KP_REGISTER_CLASS(KXOnlineStatusNegatedToImageValueTransformer, KUValueTransformer);

QMetaType KXOnlineStatusToImageValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QPixmap>();
}

QVariant KXOnlineStatusToImageValueTransformer::onlineImage()
{
    return kxShellImageNamed(QStringLiteral("volumesView_connectionIndicator_online.png"));
}

QVariant KXOnlineStatusToImageValueTransformer::offlineImage()
{
    return kxShellImageNamed(QStringLiteral("volumesView_connectionIndicator_offline.png"));
}

QVariant KXOnlineStatusToImageValueTransformer::transformedValue(const QVariant& value) const
{
    // The number check comes first because toBool() is also false for an empty value. So 0 gives
    // the online light, 1 the offline one, and a missing value fails the check and shows offline.
    return kpIsNumber(value) && !value.toBool() ? onlineImage() : offlineImage();
}

QMetaType KXOnlineStatusNegatedToImageValueTransformer::transformedValueClass() const
{
    return QMetaType::fromType<QPixmap>();
}

QVariant KXOnlineStatusNegatedToImageValueTransformer::transformedValue(const QVariant& value) const
{
    // The number check keeps a non-numeric value that converts to true, such as a non-empty
    // string, from lighting up as online.
    return kpIsNumber(value) && value.toBool() ? KXOnlineStatusToImageValueTransformer::onlineImage()
                                               : KXOnlineStatusToImageValueTransformer::offlineImage();
}
