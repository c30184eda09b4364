/*
 * Answers key-value lookups for one copied file through a table that maps each key to a small
 * function, which wraps the matching field or computed value in a QVariant. Keys outside the table
 * go on to KPObject. Reading the date is the one read that changes the item, as the first one
 * fixes it.
 */
#include "jobs/common/KXCopyItem.h"

#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QHash>
#include <functional>

KXVideoVersionRef KXCopyItem::videoVersion() const
{
    // Also null when no version is set.
    return std::dynamic_pointer_cast<KXVideoVersion>(mVersion);
}

QDateTime KXCopyItem::currentDate() const
{
    // A default QDateTime is invalid, which marks "not read yet"; later reads return the same
    // moment, so date and time tokens of one item agree.
    if (!mCurrentDate.isValid())
        mCurrentDate = QDateTime::currentDateTime();
    return mCurrentDate;
}

QVariant KXCopyItem::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXCopyItem&)>;
    // Built once and shared by all items, so each function takes the item as its argument and
    // captures nothing.
    static const QHash<QString, Getter> getters = {
        {QStringLiteral("version"), [](const KXCopyItem& i) { return kpObjectValue(i.mVersion); }},
        {QStringLiteral("videoVersion"), [](const KXCopyItem& i) { return kpObjectValue(i.videoVersion()); }},
        {QStringLiteral("videoResource"), [](const KXCopyItem& i) { return kpObjectValue(i.mVideoResource); }},
        {QStringLiteral("sourceFolderName"), [](const KXCopyItem& i) { return QVariant(i.mSourceFolderName); }},
        {QStringLiteral("destinationFolderName"), [](const KXCopyItem& i) { return QVariant(i.mDestinationFolderName); }},
        {QStringLiteral("currentDate"), [](const KXCopyItem& i) { return QVariant(i.currentDate()); }},
        {QStringLiteral("fallbackCopyItems"),
         [](const KXCopyItem& i) {
             QVariantList list;
             list.reserve(i.mFallbackCopyItems.size());
             for (const KXCopyItemRef& item : i.mFallbackCopyItems)
                 list.append(kpObjectValue(item));
             return QVariant(list);
         }},
    };
    const auto it = getters.constFind(key);
    if (it != getters.constEnd())
        return it.value()(*this);
    return KPObject::valueForKey(key);
}
