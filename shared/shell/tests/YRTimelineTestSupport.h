/*
 * Builds clips, versions and cue points in a library of its own for timeline tests; each call to
 * version makes a separate clip, so two versions made here share no cue points.
 */
#pragma once

#include "model/KXCuePoint.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"

// Clip versions in a new library: each a clip of a frame count with one version.
struct YRClipLibrary
{
    KXVideoVersionRef version(qint64 frames, qint64 in = -1, qint64 out = -1)
    {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setDuration(frames);
        auto v = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        v->setVideoClip(clip);
        v->setInPoint(in);
        v->setOutPointInclusive(out);
        return v;
    }
    KXCuePointRef cuePoint(const KXVideoVersionRef& version, qint64 frame, qint64 duration)
    {
        auto cue = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
        cue->setFramePosition(frame);
        cue->setDuration(duration);
        // The cue point goes to the clip, not the version, so the version must have a clip, as
        // those from version() do.
        version->videoClip()->addCuePointsObject(cue);
        return cue;
    }
    KXLibraryFixture library;
};
