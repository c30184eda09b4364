#include "reports/attributes/KXVideoClipAttributes.h"

#include "model/KXVideoClip.h"
#include "platform/core/KPKeyExtensions.h"

namespace {
[[maybe_unused]] const bool gKXVideoClipAttributeKeys = [] {
    KPKeyExtensions::registerKey(QStringLiteral("KXVideoClip"), QStringLiteral("durationInSeconds"),
                                 [](const KPObject& object) {
                                     return QVariant(
                                         KXVideoClipAttributes::durationInSeconds(static_cast<const KXVideoClip&>(object)));
                                 },
                                 {QStringLiteral("duration"), QStringLiteral("fps")});
    return true;
}();
} // namespace

double KXVideoClipAttributes::durationInSeconds(const KXVideoClip& clip)
{
    float fps = float(clip.fps().value_or(0.0));
    if (fps == 0.0f)
        fps = 24.0f;
    return double(float(clip.duration().value_or(0)) / fps);
}
