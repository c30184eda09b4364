#pragma once

#include "platform/core/KPError.h"

#include <QString>

// NSError(KUCoreDataExtensions): the description of every error in a process that loads
// KorvaneExtensions (installed through KPError::setDescriptionProvider when the library
// loads), with the object-graph store's validation errors expanded.
namespace KUErrorCoreDataExtensions {

// coreDataErrorDescription for KPCocoaErrorDomain code 1560, else standardErrorDescription.
QString description(const KPError& error);
// Class and address, domain (when present), code, user information, localized description
// and error name, one a line.
QString standardErrorDescription(const KPError& error);
// The first four lines of the standard description, then one entry per detailed error for
// code 1560, or the error's own name otherwise.
QString coreDataErrorDescription(const KPError& error);
// The name of a KPCocoaErrorDomain validation code, "Unknown" for its other codes, and the
// empty string for every other domain.
QString errorName(const KPError& error);

} // namespace KUErrorCoreDataExtensions
