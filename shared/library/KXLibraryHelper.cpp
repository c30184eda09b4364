#include "shared/library/KXLibraryHelper.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringUnique.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"

namespace {

KDManagedObjectContext* kxContextOf(const KPManagedObjectRef& object)
{
    return object ? dynamic_cast<KDManagedObjectContext*>(object->managedObjectContext()) : nullptr;
}

void kxMerge(KXLibraryHelper::CopyMap& into, const KUManagedObjectCopying::CopiedObjects& copied)
{
    for (const auto& [original, copy] : copied)
        into.emplace(original, copy);
}

} // namespace

KXLibraryHelper::CopyMap KXLibraryHelper::duplicateVersions(const QList<KXVersionRef>& versions,
                                                            const KXMediaBinInfoRef& mediaBin)
{
    CopyMap result;
    if (versions.isEmpty())
        return result;
    KDManagedObjectContext* context = kxContextOf(versions.constFirst());
    // One transaction for all the copies (one save when it is the outermost), and what the
    // copies read loaded for all the versions at once. Copies for another bin never join their
    // sources' bins: that would load and change each source bin twice over.
    KDTransactionGuard transaction(context);
    const QSet<QString> leftOut = mediaBin ? QSet<QString>{QStringLiteral("mediaBin")} : QSet<QString>();
    KUManagedObjectCopying::prefetchForCopyDeep(QList<KPManagedObjectRef>(versions.cbegin(), versions.cend()), false, leftOut);
    QList<KPManagedObjectRef> copies;
    copies.reserve(versions.size());
    for (const KXVersionRef& version : versions) {
        if (!version)
            continue;
        KUManagedObjectCopying::CopiedObjects copied;
        const auto copy =
            std::dynamic_pointer_cast<KXVersion>(KUManagedObjectCopying::copyDeep(version, false, &copied, true, leftOut));
        if (copy && !copied.empty()) {
            copies.append(copy);
            copy->setCaption(QString(QLatin1String("")));
            kxMerge(result, copied);
        }
    }
    // The bin takes all the copies in one change: its observers (the folders' caches of their
    // versions) hear of it once.
    if (mediaBin)
        KPManagedObject::setObjectForKeyOfObjects(copies, mediaBin, QStringLiteral("mediaBin"));
    transaction.end();
    return result;
}

std::optional<KXLibraryHelper::CopyMap> KXLibraryHelper::duplicateFolder(const KXFolderRef& folder)
{
    if (!folder)
        return std::nullopt;
    const qint64 type = folder->folderType().value_or(0);
    if (type != KXFolderTypeSimpleFolder && type != KXFolderTypeMediaBin && type != KXFolderTypeSmartFolder)
        return std::nullopt;
    KDTransactionGuard transaction(kxContextOf(folder), QStringLiteral("duplicateFolder"));
    const KXFolderRef parent = folder->parent();
    QStringList rivals;
    if (parent) {
        for (const KXFolderRef& sibling : parent->children())
            if (sibling)
                rivals.append(sibling->name());
    } else {
        rivals.append(folder->name());
    }
    const QString name = KUStringUnique::uniqueStringWithRivals(folder->name(), rivals);
    KUManagedObjectCopying::CopiedObjects copied;
    const auto copy = std::dynamic_pointer_cast<KXFolder>(KUManagedObjectCopying::copyDeep(folder, false, &copied));
    CopyMap result;
    if (copy) {
        copy->setName(name);
        copy->setParent(parent);
        kxMerge(result, copied);
    }
    transaction.end();
    return result;
}
