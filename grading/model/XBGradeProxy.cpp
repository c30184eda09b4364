/*
 * Holds what grade proxies share: a name, a cached filter and a registry from class name to
 * class-level values. Registration objects fill the registry during static initialisation, and
 * classValueForKeyPath later finds a class's table and follows its base chain. The registry has a
 * global mutex, while each proxy guards its two members with its own.
 */
#include "grading/model/XBGradeProxy.h"

#include "grading/model/KGLookupTable.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"

KP_REGISTER_CLASS(XBGradeProxy, KPObject);

namespace {

// A function-local static exists from its first use, so registrations in other source files work
// whatever order static objects are initialised in.
QHash<QString, const XBClassValueTable& (*)()>& gradeProxyClassTables()
{
    static QHash<QString, const XBClassValueTable& (*)()> tables;
    return tables;
}

// std::mutex has a constexpr constructor, so it is ready before the registrations lock it.
std::mutex gGradeProxyClassTablesMutex;

const XBClassValueRegistration gradeProxyOwnTable("XBGradeProxy", &XBGradeProxy::classValueTable);

} // namespace

// The search starts at the most derived table, so a subclass entry hides a base entry of the same
// name. A missing name gives a null function pointer, which moves the search on.
QVariant XBClassValueTable::valueForName(const QString& name) const
{
    for (const XBClassValueTable* table = this; table; table = table->base)
        if (const auto value = table->values.value(name))
            return value();
    return QVariant();
}

XBClassValueRegistration::XBClassValueRegistration(const char* className, const XBClassValueTable& (*table)())
{
    std::lock_guard lock(gGradeProxyClassTablesMutex);
    gradeProxyClassTables().insert(QString::fromLatin1(className), table);
}

XBGradeProxy::XBGradeProxy() = default;
XBGradeProxy::~XBGradeProxy() = default;

const XBClassValueTable& XBGradeProxy::classValueTable()
{
    static const XBClassValueTable table;
    return table;
}

// "maxSecondChannelRGB.green" has its dot at 19: the first 19 characters name the table entry, and
// "green" is then read from the value. Only the first dot splits, so the remainder may itself be a
// path.
QVariant XBGradeProxy::classValueForKeyPath(const QString& className, const QString& keyPath)
{
    const XBClassValueTable& (*table)() = nullptr;
    {
        // Only the pointer is fetched under the lock; the table and its value functions run after
        // it is released.
        std::lock_guard lock(gGradeProxyClassTablesMutex);
        table = gradeProxyClassTables().value(className);
    }
    if (!table)
        return QVariant();
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QVariant value = table().valueForName(dot < 0 ? keyPath : keyPath.left(dot));
    if (dot < 0 || !value.isValid())
        return value;
    return kpValueForKeyPath(value, keyPath.mid(dot + 1));
}

QString XBGradeProxy::name() const
{
    std::lock_guard lock(mMutex);
    return mName;
}

void XBGradeProxy::setName(const QString& name)
{
    // The mutex is taken inside the lambda, so an observer that calls name() does not meet a held
    // lock.
    changeValueForKey(QStringLiteral("name"), [&] {
        std::lock_guard lock(mMutex);
        mName = name;
    });
}

std::shared_ptr<KPFilter> XBGradeProxy::cachedFilter() const
{
    std::lock_guard lock(mMutex);
    return mCachedFilter;
}

void XBGradeProxy::setCachedFilter(const std::shared_ptr<KPFilter>& filter)
{
    changeValueForKey(QStringLiteral("cachedFilter"), [&] {
        std::lock_guard lock(mMutex);
        mCachedFilter = filter;
    });
}

bool XBGradeProxy::isEdited() const
{
    KULogger::logMessage(QStringLiteral("isEdited is called on superclass XBGradeProxy"), 0, QStringLiteral("error"),
                         KGGradingModuleName, kuCallerMetaData(__PRETTY_FUNCTION__, __func__, this));
    return false;
}

QVariant XBGradeProxy::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("cachedFilter"))
        return kpObjectValue(cachedFilter());
    return KPObject::valueForKey(key);
}

// Known keys go through the setters and so keep their locking and announcements.
void XBGradeProxy::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("name"))
        setName(value.toString());
    else if (key == QLatin1String("cachedFilter"))
        setCachedFilter(kpObjectFromValue<KPFilter>(value));
    else
        KPObject::setValueForKey(value, key);
}
