/*
 * Steps the scene, shot or take value of the selected clips up or down, and marks takes as
 * pick-ups. Each command supplies a small write function; kxWriteSelectedClips() finds the clips
 * behind the selected versions and runs it on them in a single transaction. How a value such as a
 * number with letters moves up or down is left to KUStringSequenceCompare.
 */
#include "app/shell/KXActionTargetSceneShotTake.h"

#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

#include <functional>

KP_REGISTER_CLASS(KXActionTargetSceneShotTake, KXAbstractActionTargetSelectedVideoVersions);

namespace {
const QString kxPickUpPrefix = QStringLiteral("PU");

QString kxClipValue(const KXVideoClip& clip, const QString& key)
{
    if (key == QLatin1String("scene"))
        return clip.scene();
    if (key == QLatin1String("shot"))
        return clip.shot();
    // Take is the fall-through, so callers must pass one of the three lower-case names the
    // constructor uses.
    return clip.take();
}

void kxSetClipValue(KXVideoClip& clip, const QString& key, const QString& value)
{
    if (key == QLatin1String("scene"))
        clip.setScene(value);
    else if (key == QLatin1String("shot"))
        clip.setShot(value);
    else if (key == QLatin1String("take"))
        clip.setTake(value);
}

// Runs the write on the clip of every selected video version, in selection order, inside one
// transaction of the first one's context.
void kxWriteSelectedClips(const std::function<void(KXVideoClip&)>& write)
{
    const std::optional<QList<KXVideoVersionRef>> versions =
        KXMainActionServices::selectionController()->selectedVideoVersions();
    // The first version supplies the context for all, so nothing is written when it is missing;
    // later gaps are skipped one by one.
    if (!versions || versions->isEmpty() || !versions->front())
        return;
    auto* context = dynamic_cast<KDManagedObjectContext*>(versions->front()->managedObjectContext());
    KXXandorackActionTarget::writeInTransaction(context, [&] {
        for (const KXVideoVersionRef& version : *versions)
            if (KXVideoClipRef clip = version ? version->videoClip() : nullptr)
                write(*clip);
    });
}
} // namespace

KXActionTargetSceneShotTake::KXActionTargetSceneShotTake()
{
    QStringList selectors;
    for (const char* key : {"scene", "shot", "take"}) {
        QString name = QString::fromLatin1(key);
        // For "scene" the suffix is "Scene:", which gives "increaseScene:" and "decreaseScene:".
        // The handlers copy the name, as it ends with this pass of the loop.
        const QString suffix = name.left(1).toUpper() + name.mid(1) + QLatin1Char(':');
        selectors << QStringLiteral("increase") + suffix << QStringLiteral("decrease") + suffix;
        setActionHandler(QStringLiteral("increase") + suffix, [this, name](QObject*) { increaseValueForKey(name); });
        setActionHandler(QStringLiteral("decrease") + suffix, [this, name](QObject*) { decreaseValueForKey(name); });
    }
    selectors << QStringLiteral("markAsPickUp:");
    setActionHandler(QStringLiteral("markAsPickUp:"), [this](QObject*) { markAsPickUp(); });
    setSelectors(selectors);
}

void KXActionTargetSceneShotTake::increaseValueForKey(const QString& key)
{
    kxWriteSelectedClips([&key](KXVideoClip& clip) {
        const QString value = kxClipValue(clip, key);
        // A null value starts at 0; an empty but non-null string goes to the increment.
        kxSetClipValue(clip, key, value.isNull() ? QStringLiteral("0") : KUStringSequenceCompare::incrementLastSegment(value));
    });
}

void KXActionTargetSceneShotTake::decreaseValueForKey(const QString& key)
{
    kxWriteSelectedClips([&key](KXVideoClip& clip) {
        const QString value = kxClipValue(clip, key);
        // Here too null becomes 0 and not something below it, so both commands start a clip at the
        // same value.
        kxSetClipValue(clip, key, value.isNull() ? QStringLiteral("0") : KUStringSequenceCompare::decrementLastSegment(value));
    });
}

void KXActionTargetSceneShotTake::markAsPickUp()
{
    kxWriteSelectedClips([](KXVideoClip& clip) {
        const QString take = clip.take();
        // Take 3 becomes PU3, an empty take becomes PU, and PU3 stays as it is, so repeating the
        // command doesn't stack prefixes.
        if (!take.startsWith(kxPickUpPrefix))
            clip.setTake(kxPickUpPrefix + take);
    });
}
