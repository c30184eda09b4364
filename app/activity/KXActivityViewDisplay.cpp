/*
 * Turns the state of a job or task into a theme colour identifier and then into a colour, and
 * publishes that colour as a computed key of both classes. The keys are registered during static
 * initialisation, so nothing has to call into this code first. Each getter goes through
 * statusColor(), so key lookups and direct calls give the same colour.
 */
#include "app/activity/KXActivityViewDisplay.h"

#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "platform/core/KPKeyExtensions.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

namespace {
const QString kxStatusColorKey = QStringLiteral("statusColor");

QVariant kxStatusColorValue(const KXWorkStateHolder& item)
{
    return QVariant::fromValue(KXActivityViewDisplay::statusColor(item));
}

// Runs after kxStatusColorKey is built, since statics in one source file are initialised in order
// of definition; moving it above that string would register an unbuilt key.
[[maybe_unused]] const bool gKXActivityViewKeys = [] {
    const QStringList affecting{QStringLiteral("stateIdentifier")};
    KPKeyExtensions::registerKey(
        QStringLiteral("KXActivityJob"), kxStatusColorKey,
        [](const KPObject& object) { return kxStatusColorValue(static_cast<const KXActivityJob&>(object)); }, affecting);
    KPKeyExtensions::registerKey(
        QStringLiteral("KXActivityTask"), kxStatusColorKey,
        [](const KPObject& object) { return kxStatusColorValue(static_cast<const KXActivityTask&>(object)); }, affecting);
    KPKeyExtensions::registerKey(QStringLiteral("KXActivityTask"), QStringLiteral("children"),
                                 [](const KPObject&) { return QVariant(); });
    KPKeyExtensions::registerKey(QStringLiteral("KXActivityTask"), QStringLiteral("activityIcon"),
                                 [](const KPObject&) { return QVariant(); });
    return true;
}();
} // namespace

QString KXActivityViewDisplay::statusColorKey(const KXWorkStateHolder& item)
{
    // Failure is tested first, so an item that is both finished and failed gets the failed colour.
    if (item.isFailed())
        return KXColorKeyJobStatusBackgroundFailed;
    if (item.isFinished())
        return KXColorKeyJobStatusBackgroundSucceeded;
    return KXColorKeyJobStatusBackgroundRunning;
}

QColor KXActivityViewDisplay::statusColor(const KXWorkStateHolder& item)
{
    // A looked-up value that cannot convert to a colour gives an invalid QColor.
    return KIColorizer::colorForIdentifier(statusColorKey(item)).value<QColor>();
}
