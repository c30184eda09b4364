#include "model/KXArchiveSlice.h"

#include "model/KXArchive.h"
#include "model/KXTape.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveSlice, KDManagedObject);

QString KXArchiveSlice::uid() const
{
    const QVariant v = valueForKey(QStringLiteral("uid"));
    return v.toString();
}

void KXArchiveSlice::setUid(const QString& value)
{
    setValueForKey(value, QStringLiteral("uid"));
}

QDateTime KXArchiveSlice::creationDate() const
{
    const QVariant v = valueForKey(QStringLiteral("creationDate"));
    return v.toDateTime();
}

void KXArchiveSlice::setCreationDate(const QDateTime& value)
{
    setValueForKey(value, QStringLiteral("creationDate"));
}

std::optional<qint64> KXArchiveSlice::index() const
{
    const QVariant v = valueForKey(QStringLiteral("index"));
    return kxOptionalInteger(v);
}

void KXArchiveSlice::setIndex(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("index"));
}

std::optional<qint64> KXArchiveSlice::startingBlock() const
{
    const QVariant v = valueForKey(QStringLiteral("startingBlock"));
    return kxOptionalInteger(v);
}

void KXArchiveSlice::setStartingBlock(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("startingBlock"));
}

std::optional<qint64> KXArchiveSlice::endingBlockExclusive() const
{
    const QVariant v = valueForKey(QStringLiteral("endingBlockExclusive"));
    return kxOptionalInteger(v);
}

void KXArchiveSlice::setEndingBlockExclusive(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("endingBlockExclusive"));
}

KXTapeRef KXArchiveSlice::tape() const
{
    return std::dynamic_pointer_cast<KXTape>(objectForKey(QStringLiteral("tape")));
}

void KXArchiveSlice::setTape(const KXTapeRef& value)
{
    setObjectForKey(value, QStringLiteral("tape"));
}

KXArchiveRef KXArchiveSlice::archive() const
{
    return std::dynamic_pointer_cast<KXArchive>(objectForKey(QStringLiteral("archive")));
}

void KXArchiveSlice::setArchive(const KXArchiveRef& value)
{
    setObjectForKey(value, QStringLiteral("archive"));
}

quint64 KXArchiveSlice::blockCount() const
{
    const std::optional<qint64> start = startingBlock();
    const std::optional<qint64> end = endingBlockExclusive();
    if (!start || !end || *start < 0 || *end < 0)
        return 0;
    const quint64 first = quint64(*start);
    const quint64 last = quint64(*end);
    return last > first + 1 ? last - first - 1 : 0;
}

QStringList KXArchiveSlice::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("blockCount"))
        return {QStringLiteral("startingBlock"), QStringLiteral("endingBlockExclusive")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
