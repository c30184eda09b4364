/*
 * Builds the sorted list of versions that a folder shows, and decides which searches and sort
 * orders it accepts. A listing takes the folder's versions or only its clip versions, loads them
 * and their owners in batches, drops what the search rejects and sorts the rest. The search exists
 * twice, as a predicate and as a faster match through typed accessors, and the two must cover the
 * same fields. Sort key paths are checked against the data model before use;
 * sortDescriptorsForProposal() writes the leading one to the user defaults, and
 * storedSortDescriptors() reads it back and repairs a bad entry.
 */
#include "shared/library/KXVersionListing.h"

#include "logging/KULogger.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXResourceOwner.h"
#include "model/KXSearchableProperty.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSharedLog.h"

namespace {

// Joined with OR into one rule. The typed text enters as the variable $text and not as part of the
// format, so quotes or operators in it cannot change the rule. A field added here must be added to
// versionMatchesSearch() too.
const QStringList kxSearchConditions = {
    QStringLiteral("caption contains[cd] $text"),
    QStringLiteral("videoClip.scene contains[cd] $text"),
    QStringLiteral("videoClip.take contains[cd] $text"),
    QStringLiteral("videoClip.shot contains[cd] $text"),
    QStringLiteral("videoClip.timecodeRange.reelName contains[cd] $text"),
    QStringLiteral("owner.userInfo.comment contains[cd] $text"),
    QStringLiteral("owner.name contains[cd] $text"),
    QStringLiteral("videoClip.colorSpaceString contains[cd] $text"),
    QStringLiteral("videoClip.lens contains[cd] $text"),
    QStringLiteral("videoClip.lookName contains[cd] $text"),
    QStringLiteral("videoClip.wideResolutionString contains[cd] $text"),
    QStringLiteral("videoClip.shortResolutionString contains[cd] $text"),
    QStringLiteral("SUBQUERY(videoClip.searchableProperties, $prop, $prop.value contains[cd] $text).@count > 0"),
    QStringLiteral("SUBQUERY(videoClip.cuePoints, $cuep, $cuep.name contains[cd] $text).@count > 0"),
};

// The counterpart of [cd] in the conditions: case and accents are ignored, so "Café" and "cafe"
// are equal.
const unsigned kxSearchFolding = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;

const QString kxDefaultSortKey = QStringLiteral("videoClip.shootingDate");

// Whether a detached object of the class answers the key itself: an undefined-key exception
// for exactly this key says no; any other outcome (a value, or a failure further in, which a
// detached object may meet) says the class knows the key.
bool kxClassAnswersKey(const QString& className, const QString& key)
{
    const std::shared_ptr<KPObject> probe = KPClassRegistry::shared().createInstance(className);
    if (!probe)
        return false;
    try {
        probe->valueForKey(key);
    } catch (const KPException& exception) {
        // Both tests are needed, since an undefined key met further in raises the same exception
        // name for another key. The second relies on the wording of the reason; if that changed,
        // unknown keys would pass as known.
        return !(exception.name() == KPUndefinedKeyException &&
                 exception.reason().endsWith(QStringLiteral("for the key %1.").arg(key)));
    } catch (...) {
    }
    return true;
}

void kxLogBadSortKey(const QString& keyPath)
{
    KU_LOG_FUNCTION(0, "error", KXSharedLogModule,
                    QStringLiteral("Sort key path %1 names no property of a version; the sort is left as it was").arg(keyPath));
}

// The versions and their owners read in a few queries, not one at a time as the sort and the
// search reach them (the versions of a bin arrive loaded, their owners as faults). The folder's
// owners come from its cache, so a listing whose objects are loaded costs one pass of tests.
template <typename Version> void kxPrefetchOwners(const KXFolderRef& folder, const QList<Version>& versions)
{
    KPManagedObjectContext* context = folder->managedObjectContext();
    if (!context || versions.isEmpty())
        return;
    QList<KPManagedObjectRef> faults;
    for (const Version& version : versions)
        if (version && version->isFault())
            faults.append(version);
    context->prefetchObjects(faults);
    faults.clear();
    // These are the folder's owners as a whole, even when only its clip versions are listed.
    for (const KXResourceOwnerRef& owner : folder->owners())
        if (owner && owner->isFault())
            faults.append(owner);
    context->prefetchObjects(faults);
}

// One field against the folded text as the predicate's contains[cd] compares it: an ASCII field in
// place, any other folded first.
bool kxFieldContains(const QString& field, const QString& folded)
{
    // Without this an empty field would match an empty text, as contains() finds an empty string
    // anywhere.
    if (field.isEmpty())
        return false;
    // Accents cannot occur in pure ASCII, so such a field needs no folded copy and a comparison
    // ignoring case is enough. One other character, as in "Café", sends the whole field through
    // folding.
    for (const QChar c : field)
        if (c.unicode() >= 0x80)
            return kpFoldedString(field, kxSearchFolding).contains(folded);
    return field.contains(folded, Qt::CaseInsensitive);
}

} // namespace

// The text must come from foldedSearchText(); an accented letter left in it would not be found in
// a folded field.
bool KXVersionListing::versionMatchesSearch(const KXVersion& version, const QString& foldedText)
{
    // The search predicate's fields in its order, read through the typed accessors; the first
    // that holds the text decides.
    if (kxFieldContains(version.caption(), foldedText))
        return true;
    const KXResourceOwnerRef owner = version.owner();
    const auto* videoVersion = dynamic_cast<const KXVideoVersion*>(&version);
    // Stays null unless the version is a clip version and its owner a clip. The raw pointer is
    // valid because the owner reference above lives until the function returns.
    const KXVideoClip* clip = videoVersion ? dynamic_cast<const KXVideoClip*>(owner.get()) : nullptr;
    if (clip && (kxFieldContains(clip->scene(), foldedText) || kxFieldContains(clip->take(), foldedText) ||
                 kxFieldContains(clip->shot(), foldedText)))
        return true;
    if (clip)
        if (const KXTimecodeRangeRef range = clip->timecodeRange(); range && kxFieldContains(range->reelName(), foldedText))
            return true;
    if (owner && (kxFieldContains(owner->comment(), foldedText) || kxFieldContains(owner->name(), foldedText)))
        return true;
    // What remains are fields of clips; other versions are searched by caption and by their
    // owner's comment and name only.
    if (!clip)
        return false;
    if (kxFieldContains(clip->colorSpaceString(), foldedText) || kxFieldContains(clip->lens(), foldedText) ||
        kxFieldContains(clip->lookName(), foldedText) || kxFieldContains(clip->wideResolutionString(), foldedText) ||
        kxFieldContains(clip->shortResolutionString(), foldedText))
        return true;
    for (const KXSearchablePropertyRef& property : clip->searchableProperties()) {
        // Only strings are compared. A number such as 24 would otherwise be converted and match
        // the text "24".
        const QVariant value = property ? property->value() : QVariant();
        if (value.typeId() == QMetaType::QString && kxFieldContains(value.toString(), foldedText))
            return true;
    }
    for (const KXCuePointRef& cue : clip->cuePoints())
        if (cue && kxFieldContains(cue->name(), foldedText))
            return true;
    return false;
}

QString KXVersionListing::foldedSearchText(const QString& text)
{
    return kpFoldedString(text, kxSearchFolding);
}

KPPredicateRef KXVersionListing::searchPredicate(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    // Parsed once and reused; each call only fills in its text. If the rule did not parse, the
    // null result is kept as well and later calls return null.
    static const KPPredicateRef rule = KPPredicate::predicateWithFormat(kxSearchConditions.join(QStringLiteral(" OR ")));
    return rule ? rule->predicateWithSubstitutionVariables({{QStringLiteral("text"), text}}) : nullptr;
}

// The first of these also serves as a mark: sortDescriptorsForProposal() takes a list containing
// it as complete.
QList<KPSortDescriptor> KXVersionListing::tieBreakSortDescriptors()
{
    return {KPSortDescriptor(QStringLiteral("isOriginal"), true), KPSortDescriptor(QStringLiteral("creationDate"), true)};
}

// Follows the path step by step through the set of entities it may have reached. For
// "videoClip.shootingDate" the first step must lead to at least one entity, and one of those must
// then know "shootingDate".
bool KXVersionListing::isValidSortKeyPath(const KPManagedObjectModel& model, const QString& keyPath)
{
    if (keyPath.isEmpty())
        return false;
    // A listing can mix both kinds, so a step is accepted when either entity knows it.
    QList<const KPEntityDescription*> entities{model.entityNamed(QStringLiteral("Version")),
                                               model.entityNamed(QStringLiteral("VideoVersion"))};
    const QStringList steps = keyPath.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        const bool last = i + 1 == steps.size();
        QList<const KPEntityDescription*> next;
        bool accepted = false;
        for (const KPEntityDescription* entity : entities) {
            if (!entity)
                continue;
            const KPPropertyDescription* property = entity->propertyNamed(step);
            if (property && property->isAttribute()) {
                // An attribute has nothing below it, so it counts only as the last step.
                accepted = accepted || last;
                continue;
            }
            if (property) {
                const auto* relationship = static_cast<const KPRelationshipDescription*>(property);
                // A to-many relationship is refused because it gives no single value to sort by.
                if (!relationship->isToMany() && relationship->destinationEntity()) {
                    accepted = true;
                    next.append(relationship->destinationEntity());
                }
                continue;
            }
            if (kxClassAnswersKey(entity->managedObjectClassName(), step)) {
                accepted = true;
                // A computed to-one is followed into the entity of its name ("videoClip").
                QString entityName = step;
                entityName[0] = entityName[0].toUpper();
                if (const KPEntityDescription* target = model.entityNamed(entityName))
                    next.append(target);
            }
        }
        // A computed key without an entity of its name passes as the last step but fails here when
        // the path goes on.
        if (!accepted || (!last && next.isEmpty()))
            return false;
        entities = next;
    }
    return true;
}

QList<KPSortDescriptor> KXVersionListing::storedSortDescriptors(const KPManagedObjectModel& model)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(KXVersionCollectionViewSortKey);
    KPSortDescriptor first(kxDefaultSortKey, false);
    if (stored.metaType() == QMetaType::fromType<QString>()) {
        const QString key = stored.toString();
        if (isValidSortKeyPath(model, key)) {
            first = KPSortDescriptor(key, defaults.boolForKey(KXVersionCollectionViewSortOrdering));
        } else {
            kxLogBadSortKey(key);
            // Writing the default over the bad key spares the next reading the same failure and
            // log entry.
            defaults.setString(first.key(), KXVersionCollectionViewSortKey);
            defaults.setBool(first.ascending(), KXVersionCollectionViewSortOrdering);
        }
    }
    return QList<KPSortDescriptor>{first} + tieBreakSortDescriptors();
}

std::optional<QList<KPSortDescriptor>> KXVersionListing::sortDescriptorsForProposal(const KPManagedObjectModel& model,
                                                                                    const QList<KPSortDescriptor>& proposal)
{
    // The whole proposal is checked before anything is written, so a refusal leaves the user
    // defaults untouched.
    for (const KPSortDescriptor& descriptor : proposal) {
        if (!isValidSortKeyPath(model, descriptor.key())) {
            kxLogBadSortKey(descriptor.key());
            return std::nullopt;
        }
    }
    // Such a list already has its tie-breaks and is returned as it is, without being remembered.
    if (proposal.contains(tieBreakSortDescriptors().first()))
        return proposal;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (proposal.isEmpty()) {
        // With the key gone, storedSortDescriptors() falls back to its default key; the list
        // returned now holds the tie-breaks alone.
        defaults.removeObjectForKey(KXVersionCollectionViewSortKey);
        defaults.setBool(false, KXVersionCollectionViewSortOrdering);
    } else {
        // Only the leading descriptor is remembered. A proposal of caption ascending, then
        // creationDate, stores "caption" and true, and returns both followed by the two
        // tie-breaks.
        defaults.setString(proposal.first().key(), KXVersionCollectionViewSortKey);
        defaults.setBool(proposal.first().ascending(), KXVersionCollectionViewSortOrdering);
    }
    return proposal + tieBreakSortDescriptors();
}

namespace {

// The listing with the search as a predicate or, without one, as a folded text matched field by field.
std::optional<QList<KXVersionRef>> kxListVersions(const KXFolderRef& folder, bool hidingResiduals,
                                                  const KPPredicateRef& search, const QString& foldedText,
                                                  const QList<KPSortDescriptor>& sort)
{
    // No list at all, as distinct from the empty list of a folder in which nothing matches.
    if (!folder || folder->isDeleted())
        return std::nullopt;
    QVariantList candidates;
    // Generic because the two sources below return lists of different element types.
    const auto take = [&](const auto& versions) {
        // Must come before the loop, where the text match reads the owner of each version.
        kxPrefetchOwners(folder, versions);
        candidates.reserve(versions.size());
        for (const auto& version : versions)
            if (foldedText.isEmpty() || (version && KXVersionListing::versionMatchesSearch(*version, foldedText)))
                candidates.append(kpObjectValue(version));
    };
    if (hidingResiduals)
        take(folder->videoVersions());
    else
        take(folder->versions());
    // The callers pass a predicate or a folded text, not both, so the candidates are filtered at
    // most once.
    if (search)
        candidates = search->filteredArray(candidates);
    // Every candidate is a version of the folder.
    QList<KXVersionRef> listed;
    listed.reserve(candidates.size());
    for (const QVariant& value : KPSortDescriptor::sortedArray(candidates, sort))
        listed.append(std::static_pointer_cast<KXVersion>(kpObjectFromValue(value)));
    return listed;
}

} // namespace

std::optional<QList<KXVersionRef>> KXVersionListing::listVersions(const KXFolderRef& folder, bool hidingResiduals,
                                                                  const KPPredicateRef& search,
                                                                  const QList<KPSortDescriptor>& sort)
{
    return kxListVersions(folder, hidingResiduals, search, QString(), sort);
}

std::optional<QList<KXVersionRef>> KXVersionListing::listVersionsMatching(const KXFolderRef& folder, bool hidingResiduals,
                                                                          const QString& searchText,
                                                                          const QList<KPSortDescriptor>& sort)
{
    // An empty search text folds to an empty one and gives no predicate either, so the listing is
    // then unfiltered.
    const QString folded = foldedSearchText(searchText);
    // A text that folds to nothing is left to the predicate, which tells absent fields from empty ones.
    if (folded.isEmpty())
        return kxListVersions(folder, hidingResiduals, searchPredicate(searchText), QString(), sort);
    return kxListVersions(folder, hidingResiduals, nullptr, folded, sort);
}
