/*
 * Wraps copy options in a command object, handed out as a plain KPObject so that callers need not
 * know the internal class.
 */
#include "jobs/common/internal/KXGeneralCopyOptionsCommand.h"

#include "jobs/common/KXGeneralCopyOptions.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_ABSTRACT_CLASS(KXGeneralCopyOptionsCommand, KPObject);

KXGeneralCopyOptionsCommand::KXGeneralCopyOptionsCommand(std::shared_ptr<KXGeneralCopyOptions> options)
    : mOptions(std::move(options))
{
}

KXGeneralCopyOptionsCommand::~KXGeneralCopyOptionsCommand() = default;

std::shared_ptr<KPObject> kxGeneralCopyOptionsCommandWithOptions(const KXGeneralCopyOptionsRef& options)
{
    return std::make_shared<KXGeneralCopyOptionsCommand>(options);
}

QString KXGeneralCopyOptionsCommand::destinationFolderPathForVideoVersion(const KXVersionRef&,
                                                                          const QString& sourceFolderPath) const
{
    // The version plays no part. An empty but non-null path also becomes a null string, so ""
    // gives null and "/A/B" comes back unchanged.
    return sourceFolderPath.isEmpty() ? QString() : sourceFolderPath;
}
