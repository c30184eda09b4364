#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPNotificationCenter.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// Posted (object: the enumeration) after every change of an enumeration's selected element,
// the first selection included, on the thread that made the change.
inline const QString KXEnumSelectedElementDidChangeNotification =
    QStringLiteral("KXEnumSelectedElementDidChangeNotification");

// One choice of an enumeration. Elements are equal when their identifiers are (and the other
// is of the element's class or a subclass); name and represented object take no part.
class KUEnumElement : public KPObject
{
    KP_OBJECT(KUEnumElement)
public:
    KUEnumElement() = default;
    KUEnumElement(const QString& identifier, const QString& name, const QVariant& representedObject);
    static std::shared_ptr<KUEnumElement> sourceWithIdentifier(const QString& identifier, const QString& name,
                                                               const QVariant& representedObject);

    QString identifier() const { return mIdentifier; }
    QString name() const { return mName; }
    QVariant representedObject() const { return mRepresentedObject; }
    // The represented object's integer value when it has one, else 0.
    qint64 integerValue() const;
    bool isEqual(const KUEnumElement& other) const;

    // "<KUEnumElement: 0x…> "name" identifier".
    QString description() const override;
    QVariant valueForKey(const QString& key) const override;

private:
    QString mIdentifier;
    QString mName;
    QVariant mRepresentedObject;
};

using KUEnumElementRef = std::shared_ptr<KUEnumElement>;

// A closed list of choices with one selected element, offered by index, name, identifier and
// element for bindings. Given a user-defaults key, it stores the selected identifier under the
// key, reads it back when created and follows changes of that key made elsewhere in the
// process. A subclass creates its elements once for the life of the process and answers
// elements() (its base's elements followed by its own, always the same objects) and
// defaultElement(). Enumerations are created with create<T>(key), which selects and reads
// the persisted choice once the object is complete.
class KUEnum : public KPObject
{
    KP_OBJECT(KUEnum)
public:
    static constexpr quint64 kNotFound = quint64(KPNotFound);

    KUEnum() = default;
    ~KUEnum() override;

    template <typename T = KUEnum> static std::shared_ptr<T> create(const QString& userDefaultsKey = QString())
    {
        auto e = std::make_shared<T>();
        static_cast<KUEnum&>(*e).initWithUserDefaultsKey(userDefaultsKey);
        return e;
    }
    template <typename T = KUEnum> static std::shared_ptr<T> enumm() { return create<T>(); }
    template <typename T = KUEnum> static std::shared_ptr<T> enumWithSelectedIdentifier(const QString& identifier)
    {
        auto e = create<T>();
        e->setSelectedIdentifier(identifier);
        return e;
    }
    template <typename T = KUEnum> static std::shared_ptr<T> enumWithSelectedElement(const KUEnumElementRef& element)
    {
        auto e = create<T>();
        e->setSelectedElement(element);
        return e;
    }

    // Class-level answers, asked of an instance.
    virtual std::vector<KUEnumElementRef> elements() const;
    // The base answers a new empty element on every call.
    virtual KUEnumElementRef defaultElement() const;
    QVariantList elementNames() const;
    // The represented objects of the elements (the null object for none), in element order.
    QVariantList elementValues() const;
    QVariantList possibleKeys() const { return elementNames(); }
    QVariantList possibleValues() const { return elementValues(); }

    KUEnumElementRef selectedElement() const { return mSelectedElement; }
    // A null element selects the default element.
    void setSelectedElement(KUEnumElementRef element);
    quint64 selectedIndex() const;
    // An index at or beyond the end selects the default element.
    void setSelectedIndex(quint64 index);
    QString selectedName() const;
    // The first element of that name; the default element when none has it.
    void setSelectedName(const QString& name);
    QString selectedIdentifier() const;
    // A null identifier stands for the default element's; one that matches no element
    // changes nothing.
    void setSelectedIdentifier(const QString& identifier);

    QString userDefaultsKey() const;
    void setUserDefaultsKey(const QString& key);

    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    void userDefaultsDidChange(const KPNotification& notification);

protected:
    // Observes itself, selects the default element and takes the key (see create()).
    void initWithUserDefaultsKey(const QString& key);

private:
    void userDefaultsKeyDidChange();
    void storeSelection();

    KUEnumElementRef mSelectedElement;
    QString mUserDefaultsKey;
    bool mObservingSelf = false;
    KPNotificationObservation mDefaultsObservation;
};
