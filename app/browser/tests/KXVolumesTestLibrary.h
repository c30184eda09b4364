#pragma once

#include "model/KXModelForward.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"

#include <QStringList>
#include <memory>

class KPArrayController;
class KXSelectionController;

// A library with its fixed folders and a started selection controller over its main context,
// for the volumes list, the main actions and the button enabler.
struct KXVolumesTestLibrary
{
    KXVolumesTestLibrary();
    ~KXVolumesTestLibrary();

    KXVolumeRef insertVolume(const QString& label, const QString& mountPath, bool offline = false);
    // A project with its "Camera Rolls" and "Volumes" folders; the volumes become the project's.
    KXFolderRef insertProject(const QString& name, const QList<KXVolumeRef>& volumes = {});
    static KXFolderRef childOfType(const KXFolderRef& folder, qint64 type);
    // A clip with a version in the bin and, with a volume, a media file on it.
    void insertClip(const KXFolderRef& bin, const KXVolumeRef& volume = nullptr);
    // Saves (the selection compares permanent identifiers) and makes the folder current.
    void select(const KXFolderRef& folder);

    KXLibraryFixture library;
    KXFixedFolders fixedFolders;
    std::shared_ptr<KXSelectionController> selection;
};

// The labels of the list's arranged volumes, in order.
QStringList kxArrangedLabels(const KPArrayController& list);
