/*
 * Keeps a filter's inputs in a map by key and serves them through key-value access and archiving.
 * declareInput() comes first: it records the key, its attributes and its default, and the
 * accessors, setDefaults() and the coder methods all work from that list. Reading the output image
 * key calls outputImage(), which asks makeOutputImage() for an image on each call, so nothing is
 * cached here.
 */
#include "platform/image/KPFilter.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageTypes.h"

KP_REGISTER_ABSTRACT_CLASS(KPFilter, KPObject);

KPFilter::KPFilter(const QString& name) : mName(name) {}

KPFilter::~KPFilter() = default;

QVariantMap KPFilter::customAttributes() const
{
    return mAttributes;
}

QVariantMap KPFilter::attributes() const
{
    // Starts from the virtual call, so entries a subclass adds are included; the filter name goes
    // in last and wins over an equal key.
    QVariantMap all = customAttributes();
    all.insert(kKPFilterAttributeFilterName, mName);
    return all;
}

void KPFilter::setDefaults()
{
    for (const auto& key : mInputKeys) {
        // Inputs declared without a default keep their current value.
        const QVariantMap attributes = mAttributes.value(key).toMap();
        if (attributes.contains(kKPFilterAttributeDefault))
            mInputs.insert(key, attributes.value(kKPFilterAttributeDefault));
    }
}

std::shared_ptr<KPImage> KPFilter::outputImage() const
{
    return makeOutputImage();
}

std::shared_ptr<KPImage> KPFilter::makeOutputImage() const
{
    return nullptr;
}

QVariant KPFilter::valueForKey(const QString& key) const
{
    if (key == kKPFilterOutputImageKey)
        return kpObjectValue(outputImage());
    // Checks the declared keys, not the virtual inputKeys(). An input declared as "name" would
    // take precedence over the filter's name below.
    if (mInputKeys.contains(key))
        return mInputs.value(key);
    if (key == QLatin1String("name"))
        return mName;
    return valueForUndefinedKey(key);
}

void KPFilter::setValueForKey(const QVariant& value, const QString& key)
{
    if (mInputKeys.contains(key)) {
        // Stored as given, with no check against the declared type or range.
        mInputs.insert(key, value);
        return;
    }
    setValueForUndefinedKey(value, key);
}

QVariant KPFilter::valueForUndefinedKey(const QString& key) const
{
    kpRaiseUndefinedKey(*this, key);
}

void KPFilter::setValueForUndefinedKey(const QVariant&, const QString& key)
{
    kpRaiseUndefinedKey(*this, key, true);
}

void KPFilter::declareInput(const QString& key, const QVariantMap& attributes)
{
    // Declaring a key again keeps its place in the order but replaces its attributes; without a
    // new default the old value stays.
    if (!mInputKeys.contains(key))
        mInputKeys << key;
    mAttributes.insert(key, attributes);
    if (attributes.contains(kKPFilterAttributeDefault))
        mInputs.insert(key, attributes.value(kKPFilterAttributeDefault));
}

double KPFilter::inputNumber(const QString& key) const
{
    // An unset input or one that does not convert to a number reads as 0.
    return mInputs.value(key).toDouble();
}

std::shared_ptr<KPImage> KPFilter::inputImage() const
{
    return kpObjectFromValue<KPImage>(mInputs.value(kKPFilterInputImageKey));
}

// Parameters go into the archive under their keys: vectors and transforms as arrays of numbers;
// images are not archived.
void KPFilter::encodeWithCoder(KPKeyedArchiver& coder) const
{
    coder.encodeObject(mName, QStringLiteral("CIName"));
    for (const auto& key : mInputKeys) {
        const QVariant value = mInputs.value(key);
        // Leaves out unset inputs and those holding objects, such as images.
        if (!value.isValid() || kpObjectFromValue(value))
            continue;
        if (value.metaType() == QMetaType::fromType<KPVector>())
            coder.encodeObject(value.value<KPVector>().toList(), key);
        else if (value.metaType() == QMetaType::fromType<KPAffineTransform>())
            coder.encodeObject(value.value<KPAffineTransform>().toList(), key);
        else
            coder.encodeObject(value, key);
    }
}

bool KPFilter::initWithCoder(const KPKeyedUnarchiver& coder)
{
    for (const auto& key : mInputKeys) {
        // Keys missing from the archive keep their present value, usually the default, so inputs
        // must be declared before decoding.
        if (!coder.containsValueForKey(key))
            continue;
        const QVariant value = coder.decodeObjectForKey(key);
        // The declared type decides how to decode, because vectors and transforms are both
        // archived as plain lists.
        const QString type = mAttributes.value(key).toMap().value(kKPFilterAttributeType).toString();
        if (type == kKPFilterAttributeTypeImage)
            continue;
        if (type == kKPFilterAttributeTypeVector || type == kKPFilterAttributeTypeRectangle)
            mInputs.insert(key, QVariant::fromValue(KPVector::fromList(value.toList())));
        else if (type == kKPFilterAttributeTypeTransform)
            mInputs.insert(key, QVariant::fromValue(KPAffineTransform::fromList(value.toList())));
        else if (type == kKPFilterAttributeTypeData)
            mInputs.insert(key, value.toByteArray());
        else if (kpIsNumber(value))
            mInputs.insert(key, value);
    }
    return true;
}
