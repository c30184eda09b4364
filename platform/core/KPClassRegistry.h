#pragma once

#include "platform/core/KPObject.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The run time's list of classes: every class registers its name, its base class and a factory.
// Lists come sorted by name, so every run lists classes in the same order.
class KPClassRegistry
{
public:
    using Factory = std::function<std::shared_ptr<KPObject>()>;

    struct ClassInfo
    {
        QString name;
        QString superclassName; // empty for a root class
        Factory factory;        // empty for an abstract class
    };

    static KPClassRegistry& shared();

    void registerClass(const QString& name, const QString& superclassName, Factory factory);
    bool classExists(const QString& name) const;
    std::optional<ClassInfo> classNamed(const QString& name) const;
    QStringList allClassNames() const;
    // True when name is className or derives from it, directly or not.
    bool isSubclassOfClass(const QString& name, const QString& className) const;
    QString superclassName(const QString& name) const;

    // A filter over the class list. Filtered lists leave out names beginning with "_" and the
    // base class itself.
    struct ClassQuery
    {
        QStringList prefixes; // a name passes with any one of them; empty: no prefix test
        QString suffix;       // empty: no suffix test
        QString baseClass;    // empty: no subclass test
    };
    // The names that pass the query, in the order of allClassNames().
    QStringList classNames(const ClassQuery& query) const;

    // A new instance (or the shared instance of a singleton class); null for an unknown or
    // abstract class.
    std::shared_ptr<KPObject> createInstance(const QString& name) const;
    // createInstance(name) where name is baseName or derives from it, null otherwise; the answer
    // for a pair of names is kept until the next registration, so that repeated creations of
    // one class (objects of an entity) look the class up once.
    std::shared_ptr<KPObject> createInstanceOfSubclass(const QString& name, const QString& baseName) const;
    template <typename T> std::shared_ptr<T> create(const QString& name) const
    {
        return std::dynamic_pointer_cast<T>(createInstance(name));
    }

private:
    KPClassRegistry() = default;
    struct Impl;
    Impl& impl() const;
};

struct KPClassRegistration
{
    KPClassRegistration(const char* name, const char* superclassName, KPClassRegistry::Factory factory)
    {
        KPClassRegistry::shared().registerClass(QString::fromLatin1(name), QString::fromLatin1(superclassName),
                                                std::move(factory));
    }
};

#define KP_CONCAT_INNER(a, b) a##b
#define KP_CONCAT(a, b) KP_CONCAT_INNER(a, b)

// Registers a class created with its plain constructor.
#define KP_REGISTER_CLASS(Class, Base)                                                                      \
    static const KPClassRegistration KP_CONCAT(kpClassRegistration_, Class)(                                \
        #Class, #Base, []() -> std::shared_ptr<KPObject> { return std::make_shared<Class>(); })

// Registers a class that cannot be created by name.
#define KP_REGISTER_ABSTRACT_CLASS(Class, Base)                                                             \
    static const KPClassRegistration KP_CONCAT(kpClassRegistration_, Class)(#Class, #Base, nullptr)

// Registers a singleton class: creating it by name yields its shared instance.
#define KP_REGISTER_SINGLETON_CLASS(Class, Base, accessor)                                                  \
    static const KPClassRegistration KP_CONCAT(kpClassRegistration_, Class)(                                \
        #Class, #Base, []() -> std::shared_ptr<KPObject> { return accessor(); })
