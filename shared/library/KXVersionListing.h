#pragma once

#include "model/KXModelForward.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KPManagedObjectModel;
class KPPredicate;
using KPPredicateRef = std::shared_ptr<const KPPredicate>;

// How the selection services list a folder's versions: residual hiding, the operator's search
// over fourteen fields and the sort with its two tie-breaks, remembered in the user defaults.
namespace KXVersionListing {
inline const QString KXHideResidualsInLibraryKey = QStringLiteral("hideResidualsInLibrary");
inline const QString KXVersionCollectionViewSortKey = QStringLiteral("KXVersionCollectionViewSortKey");
inline const QString KXVersionCollectionViewSortOrdering = QStringLiteral("KXVersionCollectionViewSortOrdering");

// The fourteen case- and diacritic-insensitive substring conditions joined by OR, the text
// passed as an argument (never spliced into the rule's text); null for an empty text.
KPPredicateRef searchPredicate(const QString& text);
// "isOriginal" ascending, then "creationDate" ascending.
QList<KPSortDescriptor> tieBreakSortDescriptors();
// A key path a version can be sorted by: every step, from Version or VideoVersion on, a model
// attribute or to-one relationship, or a key the class reached answers (computed getters such
// as "videoClip" and "isOriginal", keys that extension groups register).
bool isValidSortKeyPath(const KPManagedObjectModel& model, const QString& keyPath);
// The descriptors of a start: the stored key and direction, else "videoClip.shootingDate"
// descending; a stored key that is no valid path is logged, replaced by that default and
// written back. The tie-breaks follow.
QList<KPSortDescriptor> storedSortDescriptors(const KPManagedObjectModel& model);
// The descriptors a view proposes: unchanged when they already hold the "isOriginal"
// tie-break (the defaults untouched), else the first descriptor's key and direction are written
// to the defaults and the tie-breaks appended (an empty proposal removes the key and stores NO).
// None, logged and with nothing written, when a key path is not valid.
std::optional<QList<KPSortDescriptor>> sortDescriptorsForProposal(const KPManagedObjectModel& model,
                                                                  const QList<KPSortDescriptor>& proposal);
// The folder's listing: its clip versions when residuals are hidden, else all its versions,
// those the search keeps, sorted. None without a folder or for a deleted one.
std::optional<QList<KXVersionRef>> listVersions(const KXFolderRef& folder, bool hidingResiduals,
                                                const KPPredicateRef& search, const QList<KPSortDescriptor>& sort);
// The same listing for the search of a text: the fourteen fields read directly and compared as
// the search predicate compares them, stopping at the first that holds the text.
std::optional<QList<KXVersionRef>> listVersionsMatching(const KXFolderRef& folder, bool hidingResiduals,
                                                        const QString& searchText, const QList<KPSortDescriptor>& sort);
// The text as the search compares it, case and diacritics folded.
QString foldedSearchText(const QString& text);
// Whether one of the version's fourteen search fields holds the folded text.
bool versionMatchesSearch(const KXVersion& version, const QString& foldedText);
} // namespace KXVersionListing
