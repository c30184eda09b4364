#pragma once

#include "model/KXModelForward.h"

#include <memory>

class KDManagedObjectContext;
class KXGeneralCopyOptions;

// KDManagedObjectContext(KorvaneJobs): the stored form of the options, the flags and the
// identifiers of the selected hash mode and wildcard handling. It runs inside the caller's
// transaction and neither begins a transaction nor saves.
namespace KorvaneJobs {
KXGeneralCopyOptionsBlobRef insertNewGeneralCopyOptionsBlobWithOptions(KDManagedObjectContext* context,
                                                                       const KXGeneralCopyOptions& options);
} // namespace KorvaneJobs

// Converts copy options to and from their stored form, the "GeneralCopyOptionsBlob" that each
// copy task references. The blob stores the identifiers of the selected hash mode and wildcard
// handling, never their names.
class KXCopyOptionFactory
{
public:
    static KXCopyOptionFactory& sharedFactory();

    // Inserts a new blob filled from the options; the caller holds a transaction of the context.
    KXGeneralCopyOptionsBlobRef blobFromGeneralCopyOptions(const KXGeneralCopyOptions& options,
                                                           KDManagedObjectContext* context) const;
    // New options from a blob: the stored identifiers select the elements (an unknown one keeps
    // the default: MHL, "inherit"), the flags are taken as stored (a null stays null). A null
    // blob gives new options.
    std::shared_ptr<KXGeneralCopyOptions> generalCopyOptionsFromBlob(const KXGeneralCopyOptionsBlobRef& blob) const;

    KXCopyOptionFactory(const KXCopyOptionFactory&) = delete;
    KXCopyOptionFactory& operator=(const KXCopyOptionFactory&) = delete;

private:
    KXCopyOptionFactory() = default;
};
