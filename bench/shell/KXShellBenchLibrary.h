/*
 * Builds in its constructor the data a shell benchmark works on, and holds it for as long as the
 * object lives. Clips and versions are filled in step, so the same index in both lists means the
 * same clip. A caller must test context() first: when it is null the constructor stops early, both
 * lists stay empty and the selection stays null.
 */
#pragma once

// The shell benchmarks' library: a project "P" with a media bin "A" of clips, each with its user
// information and one version, saved, and a selection controller on that bin.
#include "app/browser/KXGalleryLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "shared/library/KXSelectionController.h"

struct KXShellBenchLibrary
{
    // Declared first, so it is destroyed last, after the object references and the selection
    // controller that work on its context.
    KXGalleryLibrary library;
    KXFolderRef project;
    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;

    KXShellBenchLibrary(const QString& name, int clipCount) : library(name)
    {
        KDManagedObjectContext* c = library.context.get();
        if (!c)
            return;
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        for (int i = 0; i < clipCount; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setUserInfo(
                std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))));
            clips.append(clip);
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        // One save after the loop covers all the clips, so a benchmark starts from a context
        // without pending changes.
        c->save();
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->setAllowNoCurrentVersion(true);
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
    }

    KDManagedObjectContext* context() const { return library.context.get(); }
};
