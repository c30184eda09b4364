#pragma once

#include "model/KXModelForward.h"

// The application's one place for creating and deleting projects: the project commands and the
// project chooser call into it. Works on the selection controller's main context.
class KXProjectManagementController
{
public:
    static KXProjectManagementController& sharedController();

    // An "Untitled Project" with its project info, production info, camera rolls and volumes
    // folders, in a transaction of its own; selects nothing.
    KXFolderRef insertNewProject() const;
    // The new project becomes current, its camera rolls folder selected.
    KXFolderRef insertAndSelectNewProject() const;
    // After a confirmed deletion the nearest sibling project (or a new one when it was the only
    // project) becomes current project and current folder; a refused or declined deletion
    // changes nothing.
    void deleteCurrentProject() const;
    // A project that is not current is deleted with confirmation and the current one stays.
    void deleteSpecificProject(const KXFolderRef& project) const;

private:
    KXProjectManagementController() = default;
};
