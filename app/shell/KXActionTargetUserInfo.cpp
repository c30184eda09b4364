#include "app/shell/KXActionTargetUserInfo.h"

#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXResourceOwner.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXSelectionController.h"

#include <algorithm>

KP_REGISTER_CLASS(KXActionTargetUserInfo, KXXandorackActionTarget);

namespace {
const QString kxFlagAction = QStringLiteral("flag:");
constexpr qint64 kxHighestRating = 5;

QList<KXUserInfoRef> kxSelectedUserInfos()
{
    QList<KXUserInfoRef> infos;
    for (const KXResourceOwnerRef& owner : KXMainActionServices::selectionController()->selectedResourceOwners())
        if (KXUserInfoRef info = owner ? owner->userInfo() : nullptr)
            infos.append(info);
    return infos;
}

bool kxAllFlagged(const QList<KXUserInfoRef>& infos)
{
    return std::all_of(infos.begin(), infos.end(), [](const KXUserInfoRef& info) { return info->flag().value_or(false); });
}
} // namespace

KXActionTargetUserInfo::KXActionTargetUserInfo() : mValidity(*this, false)
{
    const std::pair<const char*, std::function<void()>> gated[] = {
        {"flag:", [this] { flag(); }},
        {"setRatingToClear:", [this] { setRatingOfSelectedVersionsTo(0); }},
        {"setRatingToOne:", [this] { setRatingOfSelectedVersionsTo(1); }},
        {"setRatingToTwo:", [this] { setRatingOfSelectedVersionsTo(2); }},
        {"setRatingToThree:", [this] { setRatingOfSelectedVersionsTo(3); }},
        {"setRatingToFour:", [this] { setRatingOfSelectedVersionsTo(4); }},
        {"setRatingToFive:", [this] { setRatingOfSelectedVersionsTo(5); }},
        {"increaseRating:", [this] { increaseRating(); }},
        {"decreaseRating:", [this] { decreaseRating(); }},
    };
    QStringList selectors;
    for (const auto& [selector, action] : gated) {
        selectors.append(QString::fromLatin1(selector));
        setActionHandler(QString::fromLatin1(selector), [action](QObject*) { action(); });
    }
    setSelectors(selectors);
}

KXActionTargetUserInfo::~KXActionTargetUserInfo()
{
    mValidity.reset();
}

std::optional<bool> KXActionTargetUserInfo::validateMenuItem(const KPValidatedItem& item)
{
    if (item.action == kxFlagAction)
        return !KXMainActionServices::selectionController()->selectedResourceOwners().isEmpty();
    return KXXandorackActionTarget::validateMenuItem(item);
}

QString KXActionTargetUserInfo::flagTitle()
{
    const QList<KXUserInfoRef> infos = kxSelectedUserInfos();
    return !infos.isEmpty() && kxAllFlagged(infos) ? QStringLiteral("Unflag") : QStringLiteral("Flag");
}

void KXActionTargetUserInfo::writeUserInfoOfSelectedOwners(const std::function<void(KXUserInfo&)>& write)
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    const std::optional<QList<KXVersionRef>> versions = selection->selectedVersions();
    if (!versions || versions->isEmpty() || !versions->front())
        return;
    auto* context = dynamic_cast<KDManagedObjectContext*>(versions->front()->managedObjectContext());
    // Owners, not versions: two selected versions of one clip step it once.
    writeInTransaction(context, [&] {
        for (const KXUserInfoRef& info : kxSelectedUserInfos())
            write(*info);
    });
}

void KXActionTargetUserInfo::flag()
{
    writeInTransaction(KXMainActionServices::selectionController()->mainContext(), [] {
        const QList<KXUserInfoRef> infos = kxSelectedUserInfos();
        const bool flagged = !kxAllFlagged(infos);
        for (const KXUserInfoRef& info : infos)
            info->setFlag(flagged);
    });
}

void KXActionTargetUserInfo::setRatingOfSelectedVersionsTo(quint64 rating)
{
    const qint64 value = static_cast<qint64>(std::min<quint64>(rating, kxHighestRating));
    writeUserInfoOfSelectedOwners([value](KXUserInfo& info) { info.setRating(value); });
}

void KXActionTargetUserInfo::increaseRating()
{
    writeUserInfoOfSelectedOwners(
        [](KXUserInfo& info) { info.setRating(std::min(info.rating().value_or(0) + 1, kxHighestRating)); });
}

void KXActionTargetUserInfo::decreaseRating()
{
    writeUserInfoOfSelectedOwners([](KXUserInfo& info) { info.setRating(std::max<qint64>(info.rating().value_or(0) - 1, 0)); });
}
