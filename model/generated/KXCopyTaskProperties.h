/*
 * Declares the typed keys that a copy task adds to KXActivityTask. Single links are shared
 * pointers that can be null, and list links come with a fixed group of calls: get, replace, add or
 * remove one, add or remove several. The class has no data members, so all of these calls meet in
 * the base's store.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXActivityTask.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "CopyTask".
class KXCopyTaskProperties : public KXActivityTask
{
public:
    KXVersionRef version() const;
    void setVersion(const KXVersionRef& value);
    KXVideoResourceRef sourceResource() const;
    void setSourceResource(const KXVideoResourceRef& value);
    QList<KXVideoResourceRef> destinationVideoResources() const;
    void setDestinationVideoResources(const QList<KXVideoResourceRef>& values);
    // The "Object" ending marks the call for a single element; the plural call below takes a list
    // and repeats the same step for each element.
    void addDestinationVideoResourcesObject(const KXVideoResourceRef& value);
    void removeDestinationVideoResourcesObject(const KXVideoResourceRef& value);
    void addDestinationVideoResources(const QList<KXVideoResourceRef>& values);
    void removeDestinationVideoResources(const QList<KXVideoResourceRef>& values);
    QList<KXDestinationPathRef> destinationPaths() const;
    void setDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addDestinationPathsObject(const KXDestinationPathRef& value);
    void removeDestinationPathsObject(const KXDestinationPathRef& value);
    void addDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeDestinationPaths(const QList<KXDestinationPathRef>& values);
    // Returned by value like the other lists, so keep the result in a variable when looping over
    // it more than once.
    QList<KXDestinationPathRef> resolvedDestinationPaths() const;
    void setResolvedDestinationPaths(const QList<KXDestinationPathRef>& values);
    void addResolvedDestinationPathsObject(const KXDestinationPathRef& value);
    void removeResolvedDestinationPathsObject(const KXDestinationPathRef& value);
    void addResolvedDestinationPaths(const QList<KXDestinationPathRef>& values);
    void removeResolvedDestinationPaths(const QList<KXDestinationPathRef>& values);
    KXInputDeviceCopyOptionsBlobRef inputDeviceCopyOptions() const;
    void setInputDeviceCopyOptions(const KXInputDeviceCopyOptionsBlobRef& value);
    KXGeneralCopyOptionsBlobRef generalCopyOptions() const;
    void setGeneralCopyOptions(const KXGeneralCopyOptionsBlobRef& value);
};
