/*
 * Chooses a status light for a destination path from its online and missing states, and opens the
 * path's folder in the file manager. The light is also registered during static initialisation as
 * a computed key, whose getter runs through the same statusImage() and statusImageName() as direct
 * calls.
 */
#include "app/activity/KXDestinationPathDisplay.h"

#include "model/KXDestinationPath.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/ui/KXVolumeControllerUI.h"

namespace {
[[maybe_unused]] const bool gKXDestinationPathDisplayKeys = [] {
    KPKeyExtensions::registerKey(
        QStringLiteral("KXDestinationPath"), QStringLiteral("statusImage"),
        [](const KPObject& object) {
            // The getter receives a plain const reference while statusImage() takes a shared
            // reference, so ownership is recovered from the object itself. If no shared pointer
            // owns it, lock() gives null and the result is an empty icon.
            const auto path = std::const_pointer_cast<KPObject>(object.weak_from_this().lock());
            return QVariant::fromValue(
                KXDestinationPathDisplay::statusImage(std::dynamic_pointer_cast<KXDestinationPath>(path)));
        },
        KXDestinationPathDisplay::keyPathsForValuesAffectingStatusImage());
    return true;
}();
} // namespace

QString KXDestinationPathDisplay::statusImageName(const KXDestinationPathRef& path)
{
    if (!path)
        return {};
    if (path->isOnlineAndNotMissing())
        return QStringLiteral("mount_led_on");
    // Reached only when the path is not both online and present, so a path that is not reported
    // missing here falls through to the off light.
    if (path->isMissing())
        return QStringLiteral("mount_led_warn");
    return QStringLiteral("mount_led_off");
}

QIcon KXDestinationPathDisplay::statusImage(const KXDestinationPathRef& path)
{
    const QString name = statusImageName(path);
    return name.isEmpty() ? QIcon() : KXVolumeControllerUI::statusImageNamed(name);
}

QStringList KXDestinationPathDisplay::keyPathsForValuesAffectingStatusImage()
{
    return {QStringLiteral("volumeInfo.isOffline"), QStringLiteral("isOnlineAndNotMissing"), QStringLiteral("isMissing")};
}

void KXDestinationPathDisplay::revealDestinationPathInFinder(const KXDestinationPathRef& path)
{
    if (!path)
        return;
    const QString folder = path->absolutePathWithoutDefaultWildcards();
    // A path that resolves to an empty folder opens nothing.
    if (!folder.isEmpty())
        KPPresenter::shared().revealFoldersInFileManager({folder});
}
