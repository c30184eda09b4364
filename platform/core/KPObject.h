#pragma once

#include <QString>
#include <QVariant>
#include <memory>

// Root of the classes that the class registry creates by name.
class KPObject : public std::enable_shared_from_this<KPObject>
{
public:
    virtual ~KPObject();
    virtual QString className() const { return QStringLiteral("KPObject"); }
    // "<ClassName: 0x…>" unless a class says more.
    virtual QString description() const;
    static QString staticClassName() { return QStringLiteral("KPObject"); }

    // Key-value coding: subclasses answer their keys and call the base for the rest, which
    // raises the platform's undefined-key exception.
    virtual QVariant valueForKey(const QString& key) const;
    virtual void setValueForKey(const QVariant& value, const QString& key);
};

// Declares the class name of a registered class inside its body.
#define KP_OBJECT(Class)                                                                                    \
public:                                                                                                     \
    static QString staticClassName() { return QStringLiteral(#Class); }                                    \
    QString className() const override { return QStringLiteral(#Class); }                                  \
                                                                                                            \
private:
