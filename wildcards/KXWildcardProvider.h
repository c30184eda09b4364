#pragma once

#include "wildcards/KXWildcard.h"

// The application's naming wildcards in five categories: "General", "Library", "Clip",
// "User Info" and "Version". Their key paths start at a copy item (version, videoVersion,
// videoResource, sourceFolderName, destinationFolderName; currentDate and currentTime come from
// the parser).
namespace KXWildcardProvider {

// Registers the five categories with the shared registry, in that order, once per process, and
// then makes the shared token parser, which takes the registry's wildcards when it is made.
// Called before the first destination path is edited or resolved.
void registerWildcards();

KXWildcardCategoryRef createGeneralWildcardCategory();
KXWildcardCategoryRef createProjectCategory(); // the category named "Library"
KXWildcardCategoryRef createClipCategory();
KXWildcardCategoryRef createUserInfoCategory();
KXWildcardCategoryRef createVersionCategory();

} // namespace KXWildcardProvider
