/*
 * Presents a grade bin or slot through key-value coding, so that generic outline code can read and
 * edit it by key. Reads and writes of "name" pass through name() and setName(), which choose
 * between the placeholder name and the bin's folder. The stored fields change inside
 * changeValueForKey, and the dependency list ties "name" to them.
 */
#include "app/browser/KXGradeBinOutlinePlaceholder.h"

#include "model/KXFolder.h"
#include "model/KXGradeBinInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KXGradeBinOutlinePlaceholder, KPObject);

namespace {
const QString kxBinNodeNameKey = QStringLiteral("name");
}

void KXGradeBinOutlinePlaceholder::setGradeBinInfo(const KXGradeBinInfoRef& info)
{
    changeValueForKey(QStringLiteral("gradeBinInfo"), [&] { mGradeBinInfo = info; });
}

void KXGradeBinOutlinePlaceholder::setPlaceholderName(const QString& name)
{
    changeValueForKey(QStringLiteral("placeholderName"), [&] { mPlaceholderName = name; });
}

void KXGradeBinOutlinePlaceholder::setGrades(const QVariantList& grades)
{
    changeValueForKey(QStringLiteral("grades"), [&] { mGrades = grades; });
}

QString KXGradeBinOutlinePlaceholder::name() const
{
    if (!mPlaceholderName.isEmpty())
        return mPlaceholderName;
    // Without an info, or with an info that has no folder, the name is an empty string.
    const KXFolderRef folder = mGradeBinInfo ? mGradeBinInfo->folder() : nullptr;
    return folder ? folder->name() : QString();
}

void KXGradeBinOutlinePlaceholder::setName(const QString& name)
{
    if (!mPlaceholderName.isEmpty())
        return;
    if (const KXFolderRef folder = mGradeBinInfo ? mGradeBinInfo->folder() : nullptr)
        folder->setName(name);
}

QVariant KXGradeBinOutlinePlaceholder::valueForKey(const QString& key) const
{
    // The keys answered here have no storage or need wrapping; any other key goes to KPObject.
    if (key == kxBinNodeNameKey)
        return name();
    if (key == QLatin1String("gradeBinInfo"))
        return kpObjectValue(mGradeBinInfo);
    if (key == QLatin1String("placeholderName"))
        return mPlaceholderName;
    if (key == QLatin1String("grades"))
        return mGrades;
    if (key == QLatin1String("isLeafInGradeBinOutline"))
        return false;
    if (key == QLatin1String("thumbnail") || key == QLatin1String("creationDate"))
        return QVariant();
    return KPObject::valueForKey(key);
}

void KXGradeBinOutlinePlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    // Routed through setName() so that an edit by key obeys the same rule: it is dropped while a
    // placeholder name is set.
    if (key == kxBinNodeNameKey) {
        setName(value.toString());
        return;
    }
    if (key == QLatin1String("placeholderName")) {
        setPlaceholderName(value.toString());
        return;
    }
    KPObject::setValueForKey(value, key);
}

QStringList KXGradeBinOutlinePlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The name is computed, so its observers depend on these paths: the first covers
    // setPlaceholderName(), the second a replaced info.
    if (key == kxBinNodeNameKey)
        return {QStringLiteral("placeholderName"), QStringLiteral("gradeBinInfo.name")};
    return KPObject::keyPathsForValuesAffectingValueForKey(key);
}
