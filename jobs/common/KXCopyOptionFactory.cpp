/*
 * Copies six options field by field between the live options object and its stored blob. The
 * enumerations travel as identifiers and the flags as optionals, so an unset flag survives the
 * round trip. Both directions list the same six values by hand: a new option needs a line in each,
 * or it is lost when a job's options are read back.
 */
#include "jobs/common/KXCopyOptionFactory.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXGeneralCopyOptionsBlob.h"

namespace KorvaneJobs {

KXGeneralCopyOptionsBlobRef insertNewGeneralCopyOptionsBlobWithOptions(KDManagedObjectContext* context,
                                                                       const KXGeneralCopyOptions& options)
{
    if (!context)
        return nullptr;
    auto blob = std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(
        context->insertNewObjectForEntityForName(QStringLiteral("GeneralCopyOptionsBlob")));
    // Null both when nothing was inserted and when the new object is of another class.
    if (!blob)
        return nullptr;
    blob->setOverwriteExistingFiles(options.overwriteExistingFiles());
    // The setters accept a null enumeration, hence the test; it is stored as a null identifier.
    blob->setHashModeIdentifier(options.hashMode() ? options.hashMode()->selectedIdentifier() : QString());
    blob->setGenerateReelFolderIcons(options.generateReelFolderIcons());
    blob->setColorFinderLabels(options.colorFinderLabels());
    blob->setShouldSkipVerification(options.shouldSkipVerification());
    blob->setWildcardHandlingIdentifier(options.wildcardHandling() ? options.wildcardHandling()->selectedIdentifier()
                                                                   : QString());
    return blob;
}

} // namespace KorvaneJobs

KXCopyOptionFactory& KXCopyOptionFactory::sharedFactory()
{
    static KXCopyOptionFactory* factory = new KXCopyOptionFactory(); // lives until the process ends
    return *factory;
}

KXGeneralCopyOptionsBlobRef KXCopyOptionFactory::blobFromGeneralCopyOptions(const KXGeneralCopyOptions& options,
                                                                            KDManagedObjectContext* context) const
{
    return KorvaneJobs::insertNewGeneralCopyOptionsBlobWithOptions(context, options);
}

std::shared_ptr<KXGeneralCopyOptions> KXCopyOptionFactory::generalCopyOptionsFromBlob(const KXGeneralCopyOptionsBlobRef& blob) const
{
    // The constructor creates both enumerations and sets the defaults, so they can be dereferenced
    // below without a test, and a null blob needs no further work.
    auto options = std::make_shared<KXGeneralCopyOptions>();
    if (!blob)
        return options;
    options->hashMode()->setSelectedIdentifier(blob->hashModeIdentifier());
    // Stored flags replace the defaults even when null: colorFinderLabels starts as true, but a
    // null in the blob leaves it unset, not true.
    options->setOverwriteExistingFiles(blob->overwriteExistingFiles());
    options->setGenerateReelFolderIcons(blob->generateReelFolderIcons());
    options->setColorFinderLabels(blob->colorFinderLabels());
    options->setShouldSkipVerification(blob->shouldSkipVerification());
    options->wildcardHandling()->setSelectedIdentifier(blob->wildcardHandlingIdentifier());
    return options;
}
