#pragma once

#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPObject.h"

// What a new project of the application holds beyond its fixed folders: four smart folders, two
// offload and one ingest destination, and six render presets of which "Editorial" is set up as
// an enabled render configuration. The library asks it through the role
// "com.korvane.model.configurator"; it inserts into the project's context and saves nothing.
class KXXandorackModelConfigurator : public KPObject, public KXProjectConfigurator
{
    KP_OBJECT(KXXandorackModelConfigurator)

public:
    void configureNewProject(const KXFolderRef& project) override;
    void insertDefaultRenderingPresetsIntoProject(const KXFolderRef& project) override;

    // The folders standing for "~/Desktop" and "~/Movies": the desktop's and the videos' folders.
    static QString desktopFolder();
    static QString moviesFolder();
    // "Xandorack Exports" inside the videos folder.
    static QString exportsFolder();
};
