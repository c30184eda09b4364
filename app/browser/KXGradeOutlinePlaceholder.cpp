/*
 * Adapts a grade to the key-value interface of an outline node and substitutes a placeholder name
 * or poster where the grade has none to offer. The grade is kept in the base proxy's
 * managedObject; name, thumbnail and creation date are worked out from it on each read and not
 * stored here. Observers of the computed name and thumbnail therefore depend on the key paths
 * listed at the end, which lead back to managedObject.
 */
#include "app/browser/KXGradeOutlinePlaceholder.h"

#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/media/ui/KXGradeThumbnailImage.h"
#include "shared/media/ui/KXVersionPoster.h"

#include <QDateTime>

KP_REGISTER_CLASS(KXGradeOutlinePlaceholder, KXManagedObjectProxy);

namespace {
const QString kxGradeNodeNameKey = QStringLiteral("name");
const QString kxGradeNodeThumbnailKey = QStringLiteral("thumbnail");
const QString kxGradeNodeGradeKey = QStringLiteral("grade");
} // namespace

KXGradeOutlinePlaceholder::KXGradeOutlinePlaceholder(const KXGradeRef& grade) : KXManagedObjectProxy(grade) {}

KXGradeOutlinePlaceholder::~KXGradeOutlinePlaceholder() = default;

KXGradeRef KXGradeOutlinePlaceholder::grade() const
{
    // Null when the proxy holds nothing, and also when it holds a managed object of another class.
    return std::dynamic_pointer_cast<KXGrade>(managedObject());
}

void KXGradeOutlinePlaceholder::setGrade(const KXGradeRef& grade)
{
    setManagedObject(grade);
}

void KXGradeOutlinePlaceholder::setPlaceholderName(const QString& name)
{
    changeValueForKey(QStringLiteral("placeholderName"), [&] { mPlaceholderName = name; });
}

void KXGradeOutlinePlaceholder::setGradeBinInfo(const KXGradeBinInfoRef& info)
{
    changeValueForKey(QStringLiteral("gradeBinInfo"), [&] { mGradeBinInfo = info; });
}

QString KXGradeOutlinePlaceholder::name() const
{
    const KXGradeRef held = grade();
    const QString own = held ? held->name() : QString();
    // The empty name is tested before the modified flag, so an unnamed look shows the bare
    // placeholder name even when modified. A modified "Warm" reads "Warm (modified)"; an unset
    // flag counts as not modified.
    if (own.isEmpty())
        return mPlaceholderName;
    return held->modified().value_or(false) ? kpFormat("%@ (modified)", own) : own;
}

void KXGradeOutlinePlaceholder::setName(const QString& name)
{
    const KXGradeRef held = grade();
    if (!held)
        return;
    held->setName(name);
    // With the flag cleared, name() answers the new name without the suffix.
    held->setModified(false);
}

KXPoster KXGradeOutlinePlaceholder::thumbnail() const
{
    const KXGradeRef held = grade();
    // A null poster stands for both cases, no grade and a grade without a thumbnail, so the single
    // test below covers them.
    const KXPoster poster = held ? KXGradeThumbnailImage::thumbnail(held) : KXPoster();
    return poster.isNull() ? KXVersionPoster::placeholderPoster() : poster;
}

QDateTime KXGradeOutlinePlaceholder::creationDate() const
{
    const KXGradeRef held = grade();
    return held ? held->creationDate() : QDateTime();
}

QVariant KXGradeOutlinePlaceholder::valueForKey(const QString& key) const
{
    // The node's own keys are answered before the base proxy is asked, so the name and thumbnail
    // fallbacks also apply to key-value reads.
    if (key == kxGradeNodeNameKey)
        return name();
    if (key == kxGradeNodeGradeKey)
        return kpObjectValue(grade());
    if (key == kxGradeNodeThumbnailKey)
        return QVariant::fromValue(thumbnail());
    if (key == QLatin1String("creationDate"))
        return creationDate();
    if (key == QLatin1String("placeholderName"))
        return mPlaceholderName;
    if (key == QLatin1String("gradeBinInfo"))
        return kpObjectValue(mGradeBinInfo);
    if (key == QLatin1String("isLeafInGradeBinOutline"))
        return true;
    // A leaf has no grades below it (the outline's children key).
    if (key == QLatin1String("grades"))
        return QVariant();
    return KXManagedObjectProxy::valueForKey(key);
}

void KXGradeOutlinePlaceholder::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kxGradeNodeNameKey) {
        // Goes through setName, so renaming by key also clears the grade's modified flag, and does
        // nothing without a grade.
        setName(value.toString());
        return;
    }
    if (key == QLatin1String("placeholderName")) {
        setPlaceholderName(value.toString());
        return;
    }
    KXManagedObjectProxy::setValueForKey(value, key);
}

QStringList KXGradeOutlinePlaceholder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == kxGradeNodeNameKey)
        return {kxGradeNodeGradeKey, QStringLiteral("grade.name"), QStringLiteral("grade.modified")};
    if (key == kxGradeNodeThumbnailKey)
        return {kxGradeNodeGradeKey, QStringLiteral("grade.thumbnail")};
    // The dependencies chain: managedObject affects grade, and grade affects name and thumbnail,
    // so replacing the managed object refreshes all three.
    if (key == kxGradeNodeGradeKey)
        return {QStringLiteral("managedObject")};
    return KXManagedObjectProxy::keyPathsForValuesAffectingValueForKey(key);
}
