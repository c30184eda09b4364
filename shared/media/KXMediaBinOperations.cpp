/*
 * Three operations that copy versions into a media bin, move them there, or copy poster files from
 * one version to another. Each takes its version ids directly or asks a provider operation for
 * them when main runs, then stores the resolved ids under the mutex so that the accessors answer
 * what was used. Copy and move look up the target bin, change the library through a context and
 * finally post one notification carrying the id of the bin's folder. Missing input or a missing
 * library fails an operation, whereas a single version that cannot be found is passed over.
 */
#include "shared/media/KXMediaBinOperations.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDTransactionGuard.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"
#include "shared/library/KXLibraryHelper.h"
#include "shared/library/KXSharedLog.h"
#include "shared/media/KXVersionThumbnail.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Empty optional and empty list differ: no value means that the operation is null or does not
// implement Provider, while an empty list is a real answer with nothing to do. Callers fail only
// on the former.
template <typename Provider>
std::optional<KXObjectIDList> kxVersionIDsOf(const KPOperationRef& operation, KXObjectIDList (Provider::*ids)() const)
{
    const auto* provider = dynamic_cast<const Provider*>(operation.get());
    if (!provider)
        return std::nullopt;
    return (provider->*ids)();
}

// The operation is passed as a bare address for observers to compare with. Callers obtain it with
// dynamic_cast to const void*, which yields the start of the complete object whichever base class
// the pointer had.
void kxPostImportingBinFinished(const void* operation, const KPManagedObjectID& folderID)
{
    KPNotificationCenter::defaultCenter().post(KXImportingBinFinished, operation,
                                               {{KXImportingBinFolderIDKey, QVariant::fromValue(folderID)}});
}

// The bin's info in the context, or null after failing the operation: versions put into a
// bin that is not there would belong to no bin at all.
KXMediaBinInfoRef kxTargetBin(KUOperation& operation, KDManagedObjectContext* context, const KPManagedObjectID& id)
{
    // A null id is not looked up at all, and an object of another class becomes null through the
    // cast, so both count as a missing bin.
    auto bin = id.isNull() ? nullptr : std::dynamic_pointer_cast<KXMediaBinInfo>(context->existingObjectWithPermanentID(id));
    if (!bin || !bin->folder())
        operation.fail(KXRegistrationOperation::registrationError(
            kpFormat("The media bin %@ to put video versions into does not exist", id.description())));
    return bin;
}

} // namespace

// --- KXCopyVersionsToMediaBinOperation

KXCopyVersionsToMediaBinOperation::KXCopyVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider,
                                                                     const KPOperationRef& mediaBinProvider)
    : mMediaBinProvider(mediaBinProvider), mVideoVersionProvider(videoVersionProvider)
{
}

KXCopyVersionsToMediaBinOperation::KXCopyVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider,
                                                                     const KPManagedObjectID& mediaBinID)
    : mMediaBinID(mediaBinID), mVideoVersionProvider(videoVersionProvider)
{
}

// With both inputs given directly the two providers stay null, and main has nobody to ask.
KXCopyVersionsToMediaBinOperation::KXCopyVersionsToMediaBinOperation(const KXObjectIDList& videoVersionIDs,
                                                                     const KPManagedObjectID& mediaBinID)
    : mMediaBinID(mediaBinID), mSourceVideoVersionIDs(videoVersionIDs)
{
}

QString KXCopyVersionsToMediaBinOperation::missingMediaBinReason()
{
    return QStringLiteral("Neither mediaBinID or mediaBinProvider provided to copy video versions operation");
}

// The move operation reports its own missing ids with this same text.
QString KXCopyVersionsToMediaBinOperation::missingVersionsReason()
{
    return QStringLiteral("Neither videoVersionIDs or videoVersionProviders provided to copy video versions operation");
}

// Empty until main has finished its copies, because the list is assigned in one step while the
// scope is being ended. The caller gets its own copy of the list.
KXObjectIDList KXCopyVersionsToMediaBinOperation::copiedVideoVersionObjectIDs() const
{
    std::lock_guard lock(mMutex);
    return mCopiedVideoVersionObjectIDs;
}

KPManagedObjectID KXCopyVersionsToMediaBinOperation::mediaBinID() const
{
    std::lock_guard lock(mMutex);
    return mMediaBinID;
}

void KXCopyVersionsToMediaBinOperation::setMediaBinID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mMutex);
    mMediaBinID = id;
}

// No value means that the ids were not given and main must ask the provider; an empty list counts
// as given.
std::optional<KXObjectIDList> KXCopyVersionsToMediaBinOperation::sourceVideoVersionIDs() const
{
    std::lock_guard lock(mMutex);
    return mSourceVideoVersionIDs;
}

void KXCopyVersionsToMediaBinOperation::setSourceVideoVersionIDs(const std::optional<KXObjectIDList>& ids)
{
    std::lock_guard lock(mMutex);
    mSourceVideoVersionIDs = ids;
}

KPOperationRef KXCopyVersionsToMediaBinOperation::mediaBinProvider() const
{
    return mMediaBinProvider;
}

KPOperationRef KXCopyVersionsToMediaBinOperation::videoVersionProvider() const
{
    return mVideoVersionProvider;
}

// Resolves the bin first, then the versions, and only then touches the library objects, so that a
// missing input fails before anything is duplicated.
void KXCopyVersionsToMediaBinOperation::main()
{
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context) {
        failWithoutLibrary();
        return;
    }
    KPManagedObjectID binID = mediaBinID();
    // An id given directly wins over the provider. The provider is asked only now, as an operation
    // that runs earlier may not know its bin before it has finished. The answer is stored at once
    // so that mediaBinID() returns it afterwards.
    if (binID.isNull())
        if (const auto* provider = dynamic_cast<const KXMediaBinProvider*>(mMediaBinProvider.get()))
            setMediaBinID(binID = provider->mediaBinID());
    if (binID.isNull()) {
        fail(registrationError(missingMediaBinReason()));
        return;
    }
    std::optional<KXObjectIDList> sourceIDs = sourceVideoVersionIDs();
    // The assignment inside the condition is intended: the provider is asked only when no ids were
    // given, and its answer is stored only when there is one.
    if (!sourceIDs && (sourceIDs = kxVersionIDsOf(mVideoVersionProvider, &KXVersionProvider::versionIDs)))
        setSourceVideoVersionIDs(sourceIDs);
    if (!sourceIDs) {
        fail(registrationError(missingVersionsReason()));
        return;
    }
    const KXMediaBinInfoRef bin = kxTargetBin(*this, context, binID);
    if (!bin)
        return;
    // The versions' rows read a slice at a time, in place of one read per version below.
    QList<KPManagedObjectRef> faults;
    faults.reserve(sourceIDs->size());
    // Null and temporary ids are left out of the prefetch only. The loop below still visits them,
    // so an id that leads to no version is logged there.
    for (const KPManagedObjectID& id : *sourceIDs)
        if (!id.isNull() && !id.isTemporaryID())
            faults.append(context->objectWithID(id));
    context->prefetchObjects(faults);
    QList<KXVersionRef> sources;
    sources.reserve(sourceIDs->size());
    // A version that cannot be found is logged and skipped, and the rest are still copied. The
    // list of copies can therefore be shorter than the list of ids.
    for (const KPManagedObjectID& id : *sourceIDs) {
        auto version =
            id.isNull() ? nullptr : std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(id));
        if (version)
            sources.append(version);
        else
            logError(kpFormat("No version %@ to copy into the media bin", id.description()));
    }
    // The copies are made straight into the bin.
    const KXLibraryHelper::CopyMap copies = KXLibraryHelper::duplicateVersions(sources, bin);
    // The copies are collected by walking the sources, which gives the result their order rather
    // than that of the map. For sources A, B and C where B has no copy, the result holds the
    // copies of A and C, so positions need not match the source ids.
    QList<KPManagedObjectRef> copied;
    copied.reserve(sources.size());
    for (const KXVersionRef& source : sources) {
        const auto found = copies.find(source);
        if (found != copies.end() && found->second)
            copied.append(found->second);
    }
    const KXFolderRef folder = bin->folder();
    KPManagedObjectID folderID;
    // New objects start with temporary ids, so permanent ones are obtained before objectID() is
    // read; otherwise the published list would hold ids of no use in another context. The mutex is
    // taken last, for the assignment alone, and not while the context is working.
    scope.end([&] {
        if (!copied.isEmpty())
            context->obtainPermanentIDsForObjects(copied);
        KXObjectIDList ids;
        ids.reserve(copied.size());
        for (const KPManagedObjectRef& copy : copied)
            ids.append(copy->objectID());
        folderID = requiredPermanentObjectID(folder);
        std::lock_guard lock(mMutex);
        mCopiedVideoVersionObjectIDs = ids;
    });
    // Posted after the scope has ended, so observers do not run in the middle of the change. It is
    // posted even when no version was copied.
    kxPostImportingBinFinished(dynamic_cast<const void*>(this), folderID);
}

// --- KXMoveVideoVersionsToMediaBinOperation

KXMoveVideoVersionsToMediaBinOperation::KXMoveVideoVersionsToMediaBinOperation(const KPOperationRef& videoVersionProvider,
                                                                               const KPManagedObjectID& mediaBinID)
    : mMediaBinID(mediaBinID), mVideoVersionProvider(videoVersionProvider)
{
}

// The bin can be given only by id here; unlike the copy operation, this one asks no provider for
// it.
KXMoveVideoVersionsToMediaBinOperation::KXMoveVideoVersionsToMediaBinOperation(const KXObjectIDList& videoVersionIDs,
                                                                               const KPManagedObjectID& mediaBinID)
    : mMediaBinID(mediaBinID), mVideoVersionIDs(videoVersionIDs)
{
}

KPManagedObjectID KXMoveVideoVersionsToMediaBinOperation::mediaBinID() const
{
    std::lock_guard lock(mMutex);
    return mMediaBinID;
}

std::optional<KXObjectIDList> KXMoveVideoVersionsToMediaBinOperation::videoVersionIDs() const
{
    std::lock_guard lock(mMutex);
    return mVideoVersionIDs;
}

void KXMoveVideoVersionsToMediaBinOperation::setVideoVersionIDs(const std::optional<KXObjectIDList>& ids)
{
    std::lock_guard lock(mMutex);
    mVideoVersionIDs = ids;
}

KPOperationRef KXMoveVideoVersionsToMediaBinOperation::videoVersionProvider() const
{
    return mVideoVersionProvider;
}

// Does nothing here. main calls it with the position of each id it has handled, including an id
// whose version was not found.
void KXMoveVideoVersionsToMediaBinOperation::versionMoved(qsizetype) {}

// Changes the bin of the existing versions instead of duplicating them, so the versions keep their
// ids.
void KXMoveVideoVersionsToMediaBinOperation::main()
{
    KXJobsModelAccess::BackgroundContext background(QStringLiteral("moveVideoVersionToBin"));
    KDManagedObjectContext* context = background.context();
    if (!context) {
        fail(KXRegistrationOperation::registrationError(kpFormat("%@ has no library to move versions in", className())));
        return;
    }
    std::optional<KXObjectIDList> ids = videoVersionIDs();
    // This asks for KXVideoVersionProvider, whereas the copy operation asks for KXVersionProvider.
    // A provider that implements only the latter yields no value here, and the operation fails.
    if (!ids && (ids = kxVersionIDsOf(mVideoVersionProvider, &KXVideoVersionProvider::videoVersionIDs)))
        setVideoVersionIDs(ids);
    if (!ids) {
        fail(KXRegistrationOperation::registrationError(KXCopyVersionsToMediaBinOperation::missingVersionsReason()));
        return;
    }
    const KXMediaBinInfoRef bin = kxTargetBin(*this, context, mediaBinID());
    if (!bin)
        return;
    // Opened only after the library, the ids and the bin have been checked, so none of the early
    // returns above leaves a transaction behind.
    KDTransactionGuard transaction(context);
    for (qsizetype i = 0; i < ids->size(); ++i) {
        const KPManagedObjectID& id = ids->at(i);
        if (auto version =
                id.isNull() ? nullptr : std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(id)))
            version->setMediaBin(bin);
        else
            KU_LOG(0, "error", KXSharedLogModule,
                   kpFormat("No video version %@ to move into the media bin", id.description()));
        versionMoved(i);
        // Cancellation is tested after each id, so at least one is handled. Stopping does not undo
        // anything: with five ids and a cancel during the third, three are handled, the
        // transaction ends normally and the notification is still posted.
        if (isCancelled())
            break;
    }
    // The folder's id is read while the transaction is open, and the notification follows only
    // after its end.
    const KPManagedObjectID folderID = KXRegistrationOperation::requiredPermanentObjectID(bin->folder());
    transaction.end();
    kxPostImportingBinFinished(dynamic_cast<const void*>(this), folderID);
}

// --- KXCopyThumbnailToVideoVersionOperation

KXCopyThumbnailToVideoVersionOperation::KXCopyThumbnailToVideoVersionOperation(const KPOperationRef& sourceProvider,
                                                                               const KPOperationRef& destinationProvider)
    : mSourceProvider(sourceProvider), mDestinationProvider(destinationProvider)
{
}

KXCopyThumbnailToVideoVersionOperation::KXCopyThumbnailToVideoVersionOperation(const KXObjectIDList& sourceVersionIDs,
                                                                               const KXObjectIDList& destinationVersionIDs)
    : mSourceVersionIDs(sourceVersionIDs), mDestinationVersionIDs(destinationVersionIDs)
{
}

// For sources known in advance whose destinations come from another operation, for example one
// that makes the copies first.
KXCopyThumbnailToVideoVersionOperation::KXCopyThumbnailToVideoVersionOperation(const KXObjectIDList& sourceVersionIDs,
                                                                               const KPOperationRef& destinationProvider)
    : mSourceVersionIDs(sourceVersionIDs), mDestinationProvider(destinationProvider)
{
}

QString KXCopyThumbnailToVideoVersionOperation::missingVersionsReason()
{
    return QStringLiteral("Neither videoVersionIDs or videoVersionProviders provided to copy thumbnail operation");
}

std::optional<KXObjectIDList> KXCopyThumbnailToVideoVersionOperation::sourceVersionIDs() const
{
    std::lock_guard lock(mMutex);
    return mSourceVersionIDs;
}

std::optional<KXObjectIDList> KXCopyThumbnailToVideoVersionOperation::destinationVersionIDs() const
{
    std::lock_guard lock(mMutex);
    return mDestinationVersionIDs;
}

// Pairs the two lists by position and copies each source's poster file to the poster path of its
// destination. The library is only read; the changes are made to files.
void KXCopyThumbnailToVideoVersionOperation::main()
{
    std::optional<KXObjectIDList> sources = sourceVersionIDs();
    if (!sources)
        sources = kxVersionIDsOf(mSourceProvider, &KXVersionProvider::versionIDs);
    std::optional<KXObjectIDList> destinations = destinationVersionIDs();
    if (!destinations)
        destinations = kxVersionIDsOf(mDestinationProvider, &KXVersionProvider::versionIDs);
    {
        // Both lists are stored even when one could not be resolved, so after a failure the
        // accessors show which input had no value.
        std::lock_guard lock(mMutex);
        mSourceVersionIDs = sources;
        mDestinationVersionIDs = destinations;
    }
    // Equal lengths are required because the index alone pairs the versions. Three sources with
    // two destinations fail before any file is copied, while two empty lists pass and copy
    // nothing.
    if (!sources || !destinations || sources->size() != destinations->size()) {
        fail(KXRegistrationOperation::registrationError(missingVersionsReason()));
        return;
    }
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context) {
        fail(KXRegistrationOperation::registrationError(kpFormat("%@ has no library to read versions from", className())));
        return;
    }
    for (qsizetype i = 0; i < sources->size(); ++i) {
        const auto source = std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(sources->at(i)));
        const auto destination =
            std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(destinations->at(i)));
        // A pair with a missing version is skipped without a log entry or failure, and the
        // positions of the later pairs do not shift.
        if (!source || !destination)
            continue;
        const QString from = KXVersionThumbnail::posterPath(*source);
        const QString to = KXVersionThumbnail::posterPath(*destination);
        const QFileInfo info(from);
        // A source without a poster file is not an error; its destination is simply left without a
        // copy.
        if (from.isEmpty() || !info.exists() || info.isDir())
            continue;
        QFile file(from);
        // QFile::copy does not overwrite, so a poster already present at the destination counts as
        // a failure. The loop goes on after a failure, and the remaining pairs are still tried.
        // The copy is made through a QFile object so that errorString() can give the reason.
        if (!file.copy(to))
            fail(KXRegistrationOperation::registrationError(
                kpFormat("The poster %@ could not be copied to %@: %@", from, to, file.errorString())));
    }
}
