/*
 * Holds the cue point's editable values and the texts shown for them. setType and setName both go
 * through setUndoably, which registers the old value before it stores the new one, and key-value
 * reads of the two derived texts are sent to their getters. On waking, the cue point reports to
 * its clip; on turning into a fault, it has the clip in mObservingClip stop observing it.
 * KXCuePointTypeStrings supplies the names that typeString picks by code.
 */
#include "model/KXCuePoint.h"

#include "model/KXVideoClip.h"
#include "model/KXTimecodeRange.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPManagedObjectContext.h"

KP_REGISTER_CLASS(KXCuePoint, KDManagedObject);

std::optional<qint64> KXCuePoint::type() const
{
    const QVariant v = valueForKey(QStringLiteral("type"));
    return kxOptionalInteger(v);
}

void KXCuePoint::setType(std::optional<qint64> value)
{
    setUndoably(QStringLiteral("type"), value, QStringLiteral("Cue Point Type Change"));
}

QString KXCuePoint::name() const
{
    const QVariant v = valueForKey(QStringLiteral("name"));
    return v.toString();
}

void KXCuePoint::setName(const QString& value)
{
    setUndoably(QStringLiteral("name"), value, QStringLiteral("Cue Point Name Change"));
}

template <typename T> void KXCuePoint::setUndoably(const QString& key, const T& value, const QString& actionName)
{
    // Read before the store below, since afterwards the old value could no longer be captured for
    // undo.
    const QVariant old = valueForKey(key);
    std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
    // A context that records its own undo on the same manager already registers the change.
    const KPManagedObjectContext* context = KPManagedObject::managedObjectContext();
    if (!context || context->undoManager() != std::static_pointer_cast<KPUndoManager>(undo)) {
        // The undo step holds the cue point weakly: it does not keep the object alive, and does
        // nothing once the object is gone.
        std::weak_ptr<KPObject> weak = weak_from_this();
        // Undoing calls setUndoably again with the old QVariant, so the value being replaced is
        // registered in its turn under the same action name.
        undo->registerUndo([weak, old, key, actionName] {
            if (auto self = std::static_pointer_cast<KXCuePoint>(weak.lock()))
                self->setUndoably(key, old, actionName);
        });
    }
    // Set in both cases, so the step is also named when the context has registered the change
    // itself.
    undo->setActionName(actionName);
    // setValueForKey announces the change: the observing clip hears of it.
    if constexpr (std::is_same_v<T, QVariant>)
        setValueForKey(value, key);
    else if constexpr (std::is_same_v<T, QString>)
        setValueForKey(QVariant(value), key);
    else
        setValueForKey(kxVariantFromOptional(value), key);
}

bool KXCuePoint::validateName(QVariant&, KPError*) const
{
    return true;
}

bool KXCuePoint::validateType(QVariant&, KPError*) const
{
    return true;
}

QString KXCuePoint::framePositionTCString() const
{
    // An unset position counts as 0, so without a clip or timecode range the text is "0".
    const qint64 position = framePosition().value_or(0);
    KXVideoClipRef clip = videoClip();
    if (KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr)
        return range->tcStringAtIndex(position);
    return QString::number(position);
}

QString KXCuePoint::typeString() const
{
    static const QStringList names = KXCuePointTypeStrings::typeStrings();
    const qint64 code = type().value_or(0);
    // An unset type counts as code 0 and reads "Mark"; 7 gives "Corrupt frame", while 8 and -1
    // give the empty string.
    return code >= 0 && code < names.size() ? names.at(code) : QString(QLatin1String(""));
}

void KXCuePoint::initialize()
{
    // Reading the to-one fulfils no fault of the clip.
    if (KXVideoClipRef clip = videoClip())
        clip->cuePointDidWake(std::static_pointer_cast<KXCuePoint>(shared_from_this()));
}

void KXCuePoint::willTurnIntoFault()
{
    // A deleted or faulted cue point leaves no observation behind.
    if (KXVideoClipRef clip = mObservingClip.lock())
        clip->stopObservingCuePoint(this);
    // Clearing the pointer keeps a second pass through here from telling the clip again.
    mObservingClip.reset();
    KDManagedObject::willTurnIntoFault();
}

QVariant KXCuePoint::valueForKey(const QString& key) const
{
    if (key == QLatin1String("framePositionTCString"))
        return QVariant(framePositionTCString());
    if (key == QLatin1String("typeString"))
        return QVariant(typeString());
    return KDManagedObject::valueForKey(key);
}

QStringList KXCuePoint::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("framePositionTCString"))
        return {QStringLiteral("framePosition"), QStringLiteral("videoClip.timecodeRange")};
    if (key == QLatin1String("typeString"))
        return {QStringLiteral("type")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

QStringList KXCuePointTypeStrings::typeStrings()
{
    return {QStringLiteral("Mark"),        QStringLiteral("Content"), QStringLiteral("Flicker"),
            QStringLiteral("Exposure"),    QStringLiteral("Sharpness"), QStringLiteral("Compression"),
            QStringLiteral("Pixel"),       QStringLiteral("Corrupt frame")};
}

QVariant KXCuePointTypeStrings::valueForKey(const QString& key) const
{
    if (key == QLatin1String("typeStrings"))
        return QVariant(typeStrings());
    return KPObject::valueForKey(key);
}
