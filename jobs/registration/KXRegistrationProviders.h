#pragma once

#include "jobs/engine/KXSubmitJobOperation.h"
#include "platform/core/KPOperation.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <memory>

// What one registration operation hands the next: permanent object identifiers only, answered
// once the operation's work has run (before that, or when it registered nothing, a null
// identifier or an empty list). Operations adopt these interfaces; a consumer asks an
// operation whether it provides a kind of value with dynamic_cast. KXJobProvider (a registered
// job's identifier) is declared with the submit operation that reads it.

using KXObjectIDList = QList<KPManagedObjectID>;

// The media-bin info of a media bin.
class KXMediaBinProvider
{
public:
    virtual ~KXMediaBinProvider() = default;
    virtual KPManagedObjectID mediaBinID() const = 0;
};

// A folder (the camera roll of an ingest).
class KXFolderProvider
{
public:
    virtual ~KXFolderProvider() = default;
    virtual KPManagedObjectID folderID() const = 0;
};

class KXVersionProvider
{
public:
    virtual ~KXVersionProvider() = default;
    virtual KXObjectIDList versionIDs() const = 0;
};

// The three kinds of version provider are version providers as well (virtual bases, so that an
// operation adopting several has one KXVersionProvider).
class KXVideoVersionProvider : public virtual KXVersionProvider
{
public:
    virtual KXObjectIDList videoVersionIDs() const = 0;
};

class KXSidecarVersionProvider : public virtual KXVersionProvider
{
public:
    virtual KXObjectIDList sidecarVersionIDs() const = 0;
};

class KXResidualVersionProvider : public virtual KXVersionProvider
{
public:
    virtual KXObjectIDList residualVersionIDs() const = 0;
};

// Clips, sidecars and residuals.
class KXResourceOwnerProvider
{
public:
    virtual ~KXResourceOwnerProvider() = default;
    virtual KXObjectIDList resourceOwnerIDs() const = 0;
};

// File resources.
class KXVideoResourceProvider
{
public:
    virtual ~KXVideoResourceProvider() = default;
    virtual KXObjectIDList videoResourceIDs() const = 0;
};

// A stored KXGeneralCopyOptionsBlob.
class KXCopyOptionBlobProvider
{
public:
    virtual ~KXCopyOptionBlobProvider() = default;
    virtual KPManagedObjectID theCopyOptionBlobID() const = 0;
};

// A provider held weakly: the chain keeps the operation alive (it is also a dependency); one
// that is gone, or that does not provide the kind, answers null.
template <typename Provider> class KXProviderLink
{
public:
    KXProviderLink() = default;
    KXProviderLink(const KPOperationRef& operation) : mOperation(operation) {}
    std::shared_ptr<Provider> get() const
    {
        const KPOperationRef operation = mOperation.lock();
        auto* provider = dynamic_cast<Provider*>(operation.get());
        return provider ? std::shared_ptr<Provider>(operation, provider) : nullptr;
    }
    KPOperationRef operation() const { return mOperation.lock(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::weak_ptr<KPOperation> mOperation;
};
