#pragma once

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "CopyJob".
class KXCopyJob : public KXActivityJob
{
    KP_OBJECT(KXCopyJob)
public:
    QString type() const;
    void setType(const QString& value);
    KXFolderRef sourceFolder() const;
    void setSourceFolder(const KXFolderRef& value);
    QList<KXDestinationPathRef> destinationPaths() const;
    void setDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addDestinationPathsObject(const KXDestinationPathRef& value);
    void removeDestinationPathsObject(const KXDestinationPathRef& value);
    void addDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeDestinationPaths(const QList<KXDestinationPathRef>& values);
    QList<KXDestinationPathRef> folderRestorePaths() const;
    void setFolderRestorePaths(const QList<KXDestinationPathRef>& values);
    void addFolderRestorePathsObject(const KXDestinationPathRef& value);
    void removeFolderRestorePathsObject(const KXDestinationPathRef& value);
    void addFolderRestorePaths(const QList<KXDestinationPathRef>& values);
    void removeFolderRestorePaths(const QList<KXDestinationPathRef>& values);
};
