/*
 * Turns copy options into a stored blob entity and back. Writing hands the options and the
 * caller's context to one insert function; reading builds a fresh options object and copies six
 * settings from the blob through its setters.
 */
#include "jobs/engine/KXCopyOptionFactory.h"

#include "jobs/engine/KXEnumWildcardHandling.h"
#include "jobs/engine/KXGeneralCopyOptions.h"
#include "jobs/registration/KXManagedObjectContextJobs.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXGeneralCopyOptionsBlob.h"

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

std::shared_ptr<KXGeneralCopyOptions> KXCopyOptionFactory::generalCopyOptionsFromBlob(
    const KXGeneralCopyOptionsBlobRef& blob) const
{
    auto options = std::make_shared<KXGeneralCopyOptions>();
    // A null blob gives the options as their constructor leaves them, so callers get an object
    // either way.
    if (!blob)
        return options;
    // The two choices are restored by identifier, the four flags as plain values. A setting
    // without a line here keeps its constructor value when read back.
    options->hashMode()->setSelectedIdentifier(blob->hashModeIdentifier());
    options->setOverwriteExistingFiles(blob->overwriteExistingFiles());
    options->setGenerateReelFolderIcons(blob->generateReelFolderIcons());
    options->setColorFinderLabels(blob->colorFinderLabels());
    options->setShouldSkipVerification(blob->shouldSkipVerification());
    options->wildcardHandling()->setSelectedIdentifier(blob->wildcardHandlingIdentifier());
    return options;
}
