#pragma once

#include "model/KXModelForward.h"

class KDManagedObjectContext;
class XBMovieClip;
class XBSequenceClip;
class XBSidecarFile;

// The clip and sidecar inserts from the media-file model's objects. They need the media-file
// library, which the headless library model does not link, so they live here. Each works
// inside the caller's transaction and never saves.
namespace KorvaneJobs {
// A clip of a movie file with its user, workflow, camera, production and processing infos, its
// metadata, its file (the clip stays without one, and without a shooting date, when no volume
// holds it), its timecode range and the plug-in identifier of the movie.
KXVideoClipRef insertNewVideoClipWithMovie(KDManagedObjectContext* context, const XBMovieClip& movie);
// The same for an image sequence; its resource is the sequence of its identifier.
KXVideoClipRef insertNewVideoClipWithSequence(KDManagedObjectContext* context, const XBSequenceClip& sequence);
// A sidecar with its file, its metadata (when the file has header information), a user info
// and one version in no bin; the companion flags come from sidecar header information.
KXSidecarRef insertNewSidecarWithSidecarFile(KDManagedObjectContext* context, const XBSidecarFile& file);
} // namespace KorvaneJobs
