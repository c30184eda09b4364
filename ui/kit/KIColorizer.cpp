/*
 * Merges the tables of the registered provider classes into one colour map and one number map, and
 * answers lookups by identifier. The first use of sharedColorizer() builds both, and the static
 * functions forward to that instance. A provider class registered after that first use is not
 * read, so registration has to come earlier.
 */
#include "ui/kit/KIColorizer.h"

#include "extensions/foundation/KUClasses.h"

KP_REGISTER_CLASS(KIColorProvider, KPObject);

QVariantMap KIColorProvider::colorIdentifierMap() const
{
    return {};
}

QVariantMap KIColorProvider::numberIdentifierMap() const
{
    return {};
}

namespace {
std::shared_ptr<KPObject> sharedColorizerObject();
}

// Creating the registry by name answers the shared instance.
KP_REGISTER_SINGLETON_CLASS(KIColorizer, KPObject, sharedColorizerObject);

namespace {
std::shared_ptr<KPObject> sharedColorizerObject()
{
    // Never destroyed: the aliasing pointer owns nothing.
    return std::shared_ptr<KPObject>(std::shared_ptr<KPObject>(), &KIColorizer::sharedColorizer());
}
} // namespace

KIColorizer::KIColorizer()
{
    const QStringList names = KUClasses::allClassNamesWithSuffixSubclassOfClass(QStringLiteral("ColorProvider"),
                                                                                KIColorProvider::staticClassName());
    for (const KPClassRegistry::ClassInfo& info : KUClasses::allClassesFromClassNames(names)) {
        // A class without a factory cannot be created, so it has no tables to give.
        if (!info.factory)
            continue;
        const auto provider = std::dynamic_pointer_cast<KIColorProvider>(info.factory());
        if (!provider)
            continue;
        const QVariantMap colors = provider->colorIdentifierMap();
        // insert() replaces an existing key: if two providers give the same identifier, the one
        // read later wins.
        for (auto it = colors.cbegin(); it != colors.cend(); ++it)
            mColorIdentifierMap.insert(it.key(), it.value());
        const QVariantMap numbers = provider->numberIdentifierMap();
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            mNumberIdentifierMap.insert(it.key(), it.value());
    }
}

// The local static is built on the first call and never deleted, so lookups still work while other
// statics are being destroyed at exit.
KIColorizer& KIColorizer::sharedColorizer()
{
    static KIColorizer* shared = new KIColorizer;
    return *shared;
}

QVariant KIColorizer::colorValueForIdentifier(const QString& identifier) const
{
    return mColorIdentifierMap.value(identifier);
}

qint64 KIColorizer::integerValueForIdentifier(const QString& identifier) const
{
    // A stored real is truncated, as a number object's integer value is.
    const QVariant value = mNumberIdentifierMap.value(identifier);
    const int type = value.metaType().id();
    // QVariant would round a real: 2.7 would become 3, while the cast gives 2. An unknown
    // identifier has an invalid type, passes this test by and ends as 0.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return qint64(value.toDouble());
    return value.toLongLong();
}

float KIColorizer::floatValueForIdentifier(const QString& identifier) const
{
    return mNumberIdentifierMap.value(identifier).toFloat();
}

QVariant KIColorizer::colorForIdentifier(const QString& identifier)
{
    return sharedColorizer().colorValueForIdentifier(identifier);
}

// The same lookup as colorForIdentifier(); the variant's type tells a single colour from a list.
QVariant KIColorizer::colorsForIdentifier(const QString& identifier)
{
    return sharedColorizer().colorValueForIdentifier(identifier);
}

qint64 KIColorizer::integerForIdentifier(const QString& identifier)
{
    return sharedColorizer().integerValueForIdentifier(identifier);
}

float KIColorizer::floatForIdentifier(const QString& identifier)
{
    return sharedColorizer().floatValueForIdentifier(identifier);
}
