#pragma once

#include "model/KXModelForward.h"

#include <QByteArray>
#include <QString>
#include <optional>

class KDManagedObjectContext;
class XBFile;
class XBHeaderInfo;

// The role of the application's project configurator.
inline const QString KXModelConfiguratorRole = QStringLiteral("com.korvane.model.configurator");

// What the configurator registered for KXModelConfiguratorRole offers; a class that does not
// derive from this interface is asked nothing.
class KXProjectConfigurator
{
public:
    virtual ~KXProjectConfigurator() = default;
    // Default destination paths and smart folders of a new project.
    virtual void configureNewProject(const KXFolderRef& project) = 0;
    virtual void insertDefaultRenderingPresetsIntoProject(const KXFolderRef& project) = 0;
};

// KDManagedObjectContext(XMManagedObjectContext), the insert half: each insert works in the
// context inside the caller's transaction and never saves.
namespace XMManagedObjectContext {
// Metadata holding the header info's property list, class name and header type; no owner.
KXMetadataRef insertNewMetadataWithHeaderInfo(KDManagedObjectContext* context, const XBHeaderInfo& headerInfo);
KXHashInfoRef insertNewHashInfoWithMD5Hash(KDManagedObjectContext* context, const QString& md5, const QString& sha1);
// A video resource of the file or sequence identifier on its volume (created when the library
// has none); null, with an error entry, when no volume or no sequence can be found. A sequence
// takes the middle frame's birth time (unset where the file system keeps none) and the sum of
// its frames' sizes.
KXVideoResourceRef insertNewResourceWithPath(KDManagedObjectContext* context, const QString& path, bool isSequence);
KXArchiveResourceRef insertNewResourceWithArchive(KDManagedObjectContext* context, const KXArchiveRef& archive,
                                                  bool isSequence, const KXVideoClipRef& videoClip);
// An object of a grade entity (Grade or one of its sub-entities). Any other entity name raises
// the invalid-argument exception "Entity name %@ is not valid" before anything is inserted.
KXGradeRef insertNewGradeWithName(KDManagedObjectContext* context, const QString& name, const QString& entityName);
// A residual owning the resource of the file, with a user info.
KXResidualRef insertNewResidualWithFile(KDManagedObjectContext* context, const XBFile& file);
// A video version for a clip, else a plain version, in the bin; null without a bin.
KXVersionRef insertNewVersionWithResourceOwner(KDManagedObjectContext* context, const KXResourceOwnerRef& owner,
                                               const KXMediaBinInfoRef& mediaBin);
// A project under the projects root with its project and production infos, "Camera Rolls" and
// "Volumes", configured by the registered configurator.
KXFolderRef insertNewProjectWithName(KDManagedObjectContext* context, const QString& name);
// Null (and an error entry with the parent's type) for a parent of the wrong type.
KXFolderRef insertNewFolderWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name);
KXFolderRef insertNewMediaBinWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name);
KXFolderRef insertNewGradeBinWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name);
KXFolderRef insertNewCameraRollWithParent(KDManagedObjectContext* context, const KXFolderRef& parent, const QString& name);
KXFolderRef insertNewSmartFolderWithTitle(KDManagedObjectContext* context, const QString& title,
                                          const QString& predicateString, const KXFolderRef& project);
KXInputDeviceCopyOptionsBlobRef insertNewInputDeviceCopyOptionsBlobWithData(KDManagedObjectContext* context,
                                                                            const QByteArray& data,
                                                                            const QString& importPluginIdentifier);
KXCuePointRef insertNewCuePointWithPosition(KDManagedObjectContext* context, quint64 position,
                                            const KXVideoClipRef& videoClip);
// The sort index of a new child of the parent (counted before it joins).
qint64 sortIndexForMediaBinOrSimpleFolder(const KXFolderRef& parent);
qint64 sortIndexForGradeBinFolder(const KXFolderRef& parent);
qint64 sortIndexForSmartFolder(const KXFolderRef& parent);
} // namespace XMManagedObjectContext
