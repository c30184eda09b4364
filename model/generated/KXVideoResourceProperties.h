/*
 * Adds typed accessors for paths, a volume and copy and verify tasks on top of KXFileResource. The
 * class declares no data members, so the state behind the accessors is kept by its bases and found
 * by key. A resource can be the source of many copy tasks but the destination of one, which is why
 * the first has list calls and the second a plain getter and setter.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXFileResource.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "VideoResource".
class KXVideoResourceProperties : public KXFileResource
{
public:
    QString relativePath() const;
    void setRelativePath(const QString& value);
    QString relativeScanPath() const;
    void setRelativeScanPath(const QString& value);
    KXVolumeRef volume() const;
    // Takes a shared reference, so a null one can be passed as well as a volume.
    void setVolume(const KXVolumeRef& value);
    QList<KXCopyTaskRef> sourceOfCopyTasks() const;
    void setSourceOfCopyTasks(const QList<KXCopyTaskRef>& values);
    void addSourceOfCopyTasksObject(const KXCopyTaskRef& value);
    void removeSourceOfCopyTasksObject(const KXCopyTaskRef& value);
    void addSourceOfCopyTasks(const QList<KXCopyTaskRef>& values);
    void removeSourceOfCopyTasks(const QList<KXCopyTaskRef>& values);
    KXCopyTaskRef destinationOfCopyTask() const;
    void setDestinationOfCopyTask(const KXCopyTaskRef& value);
    QList<KXVerifyTaskRef> verifyTasks() const;
    void setVerifyTasks(const QList<KXVerifyTaskRef>& values);
    void addVerifyTasksObject(const KXVerifyTaskRef& value);
    void removeVerifyTasksObject(const KXVerifyTaskRef& value);
    void addVerifyTasks(const QList<KXVerifyTaskRef>& values);
    void removeVerifyTasks(const QList<KXVerifyTaskRef>& values);
};
