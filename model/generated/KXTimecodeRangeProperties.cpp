// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXTimecodeRangeProperties.h"

// Wraps keyed values of a managed object in typed accessors for identity, frame numbers, rate and
// reel. Getters take a QVariant from the base store and convert it; setters write under the same
// key, going through kxVariantFromOptional where the type is optional. Each value is handled
// alone, so keeping start, end and rate consistent with one another is the caller's task.
QString KXTimecodeRangeProperties::uid() const
{
    // Naming the base class binds the read to KDManagedObject's own version, so an override in a
    // derived class is bypassed; the setters use the unqualified name.
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXTimecodeRangeProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXTimecodeRangeProperties::creationDate() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXTimecodeRangeProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXTimecodeRangeProperties::startFrame() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("startFrame"));
    return kxOptionalInteger(v);
}

void KXTimecodeRangeProperties::setStartFrame(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("startFrame"));
}

// Returns the stored number itself, not a count or a value worked out from startFrame().
std::optional<qint64> KXTimecodeRangeProperties::endFrameInclusive() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("endFrameInclusive"));
    return kxOptionalInteger(v);
}

void KXTimecodeRangeProperties::setEndFrameInclusive(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("endFrameInclusive"));
}

// The rate is a real number, so 23.976 keeps its fraction, unlike the integer frame values.
std::optional<double> KXTimecodeRangeProperties::fps() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("fps"));
    return kxOptionalReal(v);
}

void KXTimecodeRangeProperties::setFps(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("fps"));
}

std::optional<bool> KXTimecodeRangeProperties::dropFlag() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("dropFlag"));
    // Three outcomes are possible: true, false and empty. Testing the optional itself checks
    // presence, so a stored false still passes.
    return kxOptionalBool(v);
}

void KXTimecodeRangeProperties::setDropFlag(std::optional<bool> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("dropFlag"));
}

QString KXTimecodeRangeProperties::reelName() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("reelName"));
    return v.toString();
}

void KXTimecodeRangeProperties::setReelName(const QString& value)
{
    setValueForKey(value, QStringLiteral("reelName"));
}

// A bare integer with no enum applied here.
std::optional<qint64> KXTimecodeRangeProperties::type() const
{
    const QVariant v = KDManagedObject::valueForKey(QStringLiteral("type"));
    return kxOptionalInteger(v);
}

void KXTimecodeRangeProperties::setType(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("type"));
}
