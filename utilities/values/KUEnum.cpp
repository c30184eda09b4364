/*
 * Holds one selected element out of a fixed list and keeps observers, a notification and a user
 * default in step with it. Selecting by index, name or identifier ends in setSelectedElement,
 * which stores the identifier and announces the change; the object observes itself and posts the
 * notification from there. A new defaults key arrives by the same self-observation and makes the
 * object read the stored identifier, subscribe to defaults changes and write its selection. Echoes
 * die out because an identifier already selected and a value already stored are left alone.
 */
#include "utilities/values/KUEnum.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/KPValue.h"
#include "extensions/foundation/KUObservingSimple.h"

KP_REGISTER_CLASS(KUEnumElement, KPObject);
KP_REGISTER_ABSTRACT_CLASS(KUEnum, KPObject);

namespace {
const QString kSelectedElement = QStringLiteral("selectedElement");
const QString kSelectedIdentifier = QStringLiteral("selectedIdentifier");
const QString kSelectedIndex = QStringLiteral("selectedIndex");
const QString kSelectedName = QStringLiteral("selectedName");
const QString kUserDefaultsKey = QStringLiteral("userDefaultsKey");
} // namespace

KUEnumElement::KUEnumElement(const QString& identifier, const QString& name, const QVariant& representedObject)
    : mIdentifier(identifier), mName(name), mRepresentedObject(representedObject)
{
}

std::shared_ptr<KUEnumElement> KUEnumElement::sourceWithIdentifier(const QString& identifier, const QString& name,
                                                                   const QVariant& representedObject)
{
    return std::make_shared<KUEnumElement>(identifier, name, representedObject);
}

qint64 KUEnumElement::integerValue() const
{
    // Other types, an invalid variant included, give 0 without a conversion being tried.
    if (!kpIsNumber(mRepresentedObject) && mRepresentedObject.typeId() != QMetaType::QString)
        return 0;
    bool ok = false;
    const qint64 value = mRepresentedObject.toLongLong(&ok);
    if (ok)
        return value;
    // Reached by texts that are not whole numbers: "3.7" fails above, is read as 3.7 here and cut
    // to 3, while "abc" fails twice and gives 0.
    const double real = mRepresentedObject.toDouble(&ok);
    return ok ? qint64(real) : 0;
}

bool KUEnumElement::isEqual(const KUEnumElement& other) const
{
    if (this == &other)
        return true;
    // The test is one-sided: an element accepts one of a subclass with the same identifier, but
    // the subclass element does not accept it in return.
    const bool sameKind = other.className() == className() ||
                          KPClassRegistry::shared().isSubclassOfClass(other.className(), className());
    return sameKind && other.mIdentifier == mIdentifier;
}

QString KUEnumElement::description() const
{
    return kpFormat("%@ \"%@\" %@", KPObject::description(), mName, mIdentifier);
}

QVariant KUEnumElement::valueForKey(const QString& key) const
{
    if (key == QLatin1String("identifier"))
        return mIdentifier;
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("representedObject"))
        return mRepresentedObject;
    if (key == QLatin1String("integerValue"))
        return integerValue();
    return KPObject::valueForKey(key);
}

KUEnum::~KUEnum()
{
    mDefaultsObservation.reset();
    // An enumeration built without create() never observed itself, so there is nothing to remove.
    if (mObservingSelf)
        KUSimpleObserving::removeObserver(this, this, {kSelectedElement, kUserDefaultsKey});
}

void KUEnum::initWithUserDefaultsKey(const QString& key)
{
    // Observation starts before the first selection and before the key is set, because both are
    // acted on only in observeValueForKeyPath. The flag keeps a second call from registering the
    // observer twice.
    if (!mObservingSelf) {
        KUSimpleObserving::addObserver(this, this, {kSelectedElement, kUserDefaultsKey});
        mObservingSelf = true;
    }
    // On the first call no key is set yet, so storeSelection writes nothing and the default
    // element cannot overwrite the choice stored under the key, which is read next.
    setSelectedElement(defaultElement());
    setUserDefaultsKey(key);
}

std::vector<KUEnumElementRef> KUEnum::elements() const
{
    return {};
}

KUEnumElementRef KUEnum::defaultElement() const
{
    return std::make_shared<KUEnumElement>();
}

QVariantList KUEnum::elementNames() const
{
    QVariantList names;
    // A null name becomes the null object instead of being left out, so positions in the list
    // match element indexes.
    for (const KUEnumElementRef& e : elements())
        names.append(e->name().isNull() ? kpNull() : QVariant(e->name()));
    return names;
}

QVariantList KUEnum::elementValues() const
{
    QVariantList values;
    for (const KUEnumElementRef& e : elements())
        values.append(e->representedObject().isValid() ? e->representedObject() : kpNull());
    return values;
}

void KUEnum::setSelectedElement(KUEnumElementRef element)
{
    if (!element)
        element = defaultElement();
    // Compares the objects, not their identifiers: an equal but separate element still counts as a
    // change. This is why elements() has to hand out the same objects each time.
    if (element == mSelectedElement)
        return;
    willChangeValueForKey(kSelectedElement);
    // Set before storing, so that a defaults notification caused by the write finds the new
    // identifier already selected and goes no further.
    mSelectedElement = element;
    storeSelection();
    didChangeValueForKey(kSelectedElement);
}

quint64 KUEnum::selectedIndex() const
{
    if (!mSelectedElement)
        return kNotFound;
    const std::vector<KUEnumElementRef> list = elements();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->isEqual(*mSelectedElement))
            return i;
    return kNotFound;
}

void KUEnum::setSelectedIndex(quint64 index)
{
    const std::vector<KUEnumElementRef> list = elements();
    // With three elements, index 2 selects the last one and index 3 the default element.
    setSelectedElement(index < list.size() ? list[size_t(index)] : defaultElement());
}

QString KUEnum::selectedName() const
{
    return mSelectedElement ? mSelectedElement->name() : QString();
}

void KUEnum::setSelectedName(const QString& name)
{
    for (const KUEnumElementRef& e : elements()) {
        if (e->name() == name) {
            setSelectedElement(e);
            return;
        }
    }
    setSelectedElement(defaultElement());
}

QString KUEnum::selectedIdentifier() const
{
    return mSelectedElement ? mSelectedElement->identifier() : QString();
}

void KUEnum::setSelectedIdentifier(const QString& identifier)
{
    // Only a null identifier is replaced; an empty one that is not null is looked up as it stands.
    const QString wanted = identifier.isNull() ? defaultElement()->identifier() : identifier;
    // Ends the circle of selecting, writing the default, being notified and selecting again.
    if (mSelectedElement && selectedIdentifier() == wanted)
        return;
    // Sent by hand because automatic notification is off for this key. The change of
    // selectedElement is announced separately, nested between these two calls.
    willChangeValueForKey(kSelectedIdentifier);
    for (const KUEnumElementRef& e : elements()) {
        if (e->identifier() == wanted) {
            setSelectedElement(e);
            break;
        }
    }
    didChangeValueForKey(kSelectedIdentifier);
}

QString KUEnum::userDefaultsKey() const
{
    return storedValue(kUserDefaultsKey).toString();
}

void KUEnum::setUserDefaultsKey(const QString& key)
{
    setStoredValue(kUserDefaultsKey, key.isNull() ? QVariant() : QVariant(key));
}

void KUEnum::userDefaultsKeyDidChange()
{
    const QString key = userDefaultsKey();
    // Without a key the enumeration stops following the defaults but keeps its selection.
    if (key.isNull()) {
        mDefaultsObservation.reset();
        return;
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Registered before the read below, so that a key never written answers the default element's
    // identifier.
    defaults.registerDefaults({{key, defaultElement()->identifier()}});
    const QVariant stored = defaults.objectForKey(key);
    // A stored value that is not a string matches no element and changes nothing.
    if (stored.typeId() == QMetaType::QString)
        setSelectedIdentifier(stored.toString());
    // One subscription however often the key changes; the destructor ends it before any
    // member goes.
    mDefaultsObservation = KPNotificationObservation(
        KPUserDefaultsDidChangeNotification, nullptr,
        [this](const KPNotification& notification) { userDefaultsDidChange(notification); });
    // Comes after the read, so a stored choice wins over the earlier selection. A stored value
    // that matched no element is replaced here by the identifier of the current selection.
    storeSelection();
}

void KUEnum::storeSelection()
{
    const QString key = userDefaultsKey();
    if (key.isNull())
        return;
    // Following an outside write must not write the same value back: every write tells
    // every enumeration on the key again.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant identifier = selectedIdentifier();
    // Looks at the written values only: objectForKey would also answer the registered default, and
    // a default selection would then never be written.
    if (defaults.persistentDomain().value(key) != identifier)
        defaults.setObject(identifier, key);
}

void KUEnum::userDefaultsDidChange(const KPNotification&)
{
    // The notification is not asked which key changed, so the own key is read again each time; an
    // unchanged identifier ends in setSelectedIdentifier's early return.
    const QString key = userDefaultsKey();
    if (key.isNull())
        return;
    const QVariant stored = KPUserDefaults::standardUserDefaults().objectForKey(key);
    if (stored.typeId() == QMetaType::QString)
        setSelectedIdentifier(stored.toString());
}

void KUEnum::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if (object != this)
        return;
    if (keyPath == kSelectedElement)
        KPNotificationCenter::defaultCenter().post(KXEnumSelectedElementDidChangeNotification, this);
    else if (keyPath == kUserDefaultsKey)
        userDefaultsKeyDidChange();
}

QString KUEnum::description() const
{
    QString text = KPObject::description() + QStringLiteral("{\n");
    for (const KUEnumElementRef& e : elements()) {
        text += QLatin1Char('\t') + e->description();
        if (e == mSelectedElement)
            text += QStringLiteral(" (selected)");
        text += QLatin1Char('\n');
    }
    return text + QStringLiteral("}\n");
}

QVariant KUEnum::valueForKey(const QString& key) const
{
    if (key == kSelectedElement)
        return kpObjectValue(mSelectedElement);
    if (key == kSelectedIndex)
        return QVariant::fromValue(selectedIndex());
    if (key == kSelectedName)
        return selectedName();
    if (key == kSelectedIdentifier)
        return selectedIdentifier();
    // Gives the stored variant rather than userDefaultsKey(), so an unset key stays an invalid
    // value instead of turning into a null string.
    if (key == kUserDefaultsKey)
        return storedValue(kUserDefaultsKey);
    if (key == QLatin1String("elementNames") || key == QLatin1String("possibleKeys"))
        return elementNames();
    if (key == QLatin1String("elementValues") || key == QLatin1String("possibleValues"))
        return elementValues();
    return KPObject::valueForKey(key);
}

// For the identifier and the defaults key, an invalid variant and the null object both become a
// null string, which selects the default element or removes the key.
void KUEnum::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kSelectedElement)
        setSelectedElement(kpObjectFromValue<KUEnumElement>(value));
    else if (key == kSelectedIndex)
        setSelectedIndex(value.toULongLong());
    else if (key == kSelectedName)
        setSelectedName(value.toString());
    else if (key == kSelectedIdentifier)
        setSelectedIdentifier(value.isValid() && !kpIsNull(value) ? value.toString() : QString());
    else if (key == kUserDefaultsKey)
        setUserDefaultsKey(value.isValid() && !kpIsNull(value) ? value.toString() : QString());
    else
        KPObject::setValueForKey(value, key);
}

bool KUEnum::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The setters of these two keys send their own change messages; automatic ones on top would
    // tell observers twice.
    return key != kSelectedIdentifier && key != kSelectedElement && KPObject::automaticallyNotifiesObserversForKey(key);
}

QStringList KUEnum::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // These three are computed from the selected element, so their observers must hear of each
    // change to it, whichever setter made it.
    if (key == kSelectedIndex || key == kSelectedName || key == kSelectedIdentifier)
        return {kSelectedElement};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}
