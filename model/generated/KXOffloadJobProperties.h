/*
 * Declares typed access to the keys an offload job adds on top of those of KXActivityJob, its
 * direct base. There are no data members here: values live behind string keys in the managed
 * object, and each getter reads its key anew. To-many keys come with a setter for the whole list
 * and with add and remove methods for one or several objects.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityJob.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "OffloadJob".
class KXOffloadJobProperties : public KXActivityJob
{
public:
    // Left as a plain QVariant, so the type check falls to the caller.
    QVariant fileIgnorePredicate() const;
    void setFileIgnorePredicate(const QVariant& value);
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
    KXDestinationPathRef sourcePath() const;
    void setSourcePath(const KXDestinationPathRef& value);
};
