#pragma once

#include "utilities/operations/KUTransactionMediator.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <memory>
#include <mutex>

class KPFilter;

// The class-level values of one grade-proxy class by composed name ("minFirstChannelRGB",
// "defaultSaturation"): each function answers a new value. A class's table is chained to its
// base class's, so a subclass answers its base's names and adds its own.
struct XBClassValueTable
{
    using Value = QVariant (*)();
    const XBClassValueTable* base = nullptr;
    QHash<QString, Value> values;

    // The value of a name in this table or a base's; invalid for a name none holds.
    QVariant valueForName(const QString& name) const;
};

// Makes a class's table reachable by the class's name.
struct XBClassValueRegistration
{
    XBClassValueRegistration(const char* className, const XBClassValueTable& (*table)());
};

// The root of every grade proxy: the live, observable form of one clip grade while it is shown,
// played or edited. It never touches the library store.
class XBGradeProxy : public KPObject, public KUTransactionObservable
{
    KP_OBJECT(XBGradeProxy)
public:
    XBGradeProxy();
    ~XBGradeProxy() override;

    QString name() const;
    void setName(const QString& name);
    std::shared_ptr<KPFilter> cachedFilter() const;
    void setCachedFilter(const std::shared_ptr<KPFilter>& filter);

    // Filter input key to value; empty for nothing (the base answers nothing).
    virtual QVariantMap filterParameters() const { return {}; }
    virtual QVariantMap renderFilterParameters() const { return filterParameters(); }
    virtual std::shared_ptr<KPFilter> filter() const { return nullptr; }
    // Whether the grade differs from the neutral grade of its kind; the base logs and says no.
    virtual bool isEdited() const;

    // The key paths whose changes make up grading transactions (the base: none).
    QSet<QString> transactionObservableKeyPaths() const override { return {}; }

    // A class-level value by composed name, optionally followed by "." and a component
    // ("maxSecondChannelRGB.green"); invalid for a name no table of the class holds.
    static QVariant classValueForKeyPath(const QString& className, const QString& keyPath);
    QVariant classValueForKeyPath(const QString& keyPath) const { return classValueForKeyPath(className(), keyPath); }
    static const XBClassValueTable& classValueTable();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    mutable std::mutex mMutex;
    QString mName;
    std::shared_ptr<KPFilter> mCachedFilter;
};
