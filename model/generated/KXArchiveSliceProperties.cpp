// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXArchiveSliceProperties.h"

#include "model/KXArchive.h"
#include "model/KXTape.h"

// Maps typed getters and setters onto string keys held by the managed object base, so callers deal
// in Qt types, optionals and shared pointers instead of raw variants. The class has no fields of
// its own: a getter reads the base anew on each call and a setter writes straight through. A pair
// is joined only by the key literal that both spell out, so a change to one literal must be made
// in the other.
QString KXArchiveSliceProperties::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXArchiveSliceProperties::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXArchiveSliceProperties::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXArchiveSliceProperties::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXArchiveSliceProperties::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    // The optional lets a missing number differ from 0, so test it before dereferencing.
    return kxOptionalInteger(v);
}

void KXArchiveSliceProperties::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

std::optional<qint64> KXArchiveSliceProperties::startingBlock() const
{
    const QVariant v = valueForKey(QStringLiteral("startingBlock"));
    return kxOptionalInteger(v);
}

void KXArchiveSliceProperties::setStartingBlock(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("startingBlock"));
}

std::optional<qint64> KXArchiveSliceProperties::endingBlockExclusive() const
{
    const QVariant v = valueForKey(QStringLiteral("endingBlockExclusive"));
    return kxOptionalInteger(v);
}

void KXArchiveSliceProperties::setEndingBlockExclusive(std::optional<qint64> value)
{
    // Writes this key alone. Moving a block range takes this call and setStartingBlock, and
    // nothing here compares the two.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("endingBlockExclusive"));
}

KXTapeRef KXArchiveSliceProperties::tape() const
{
    // The cast gives null both when no object is set and when the object is not a KXTape.
    return std::dynamic_pointer_cast<KXTape>(objectForKey(QStringLiteral("tape")));
}

void KXArchiveSliceProperties::setTape(const KXTapeRef& value)
{
    setObjectForKey(value, QStringLiteral("tape"));
}

KXArchiveRef KXArchiveSliceProperties::archive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("archive")));
}

void KXArchiveSliceProperties::setArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("archive"));
}
