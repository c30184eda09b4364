/*
 * Answers questions about a timecode track by reading its definition or source reference through
 * kqTimeCodeOfTrack, whose second argument chooses between media time 0 (false) and the current
 * time (true). Callers pass null for the outputs they don't need. The timecode objects are put
 * together from a frame number found by KXExtensions_Private and the rate and drop flag found
 * here.
 */
#include "quicktime/32/KUTrackExtensions_32bit.h"

#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPTrack.h"
#include "quicktime/64/KQLog.h"
#include "quicktime/32/KQTimecodeReading.h"
#include "quicktime/32/KUQuicktime.h"
#include "utilities/timecode/KUTimecode.h"
#include "quicktime/64/KUTrackExtensions_64bit.h"
#include "quicktime/32/KXExtensions_Private.h"

std::optional<QString> KUExtensions_32bit::timecodeSourceString(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" timecodeSourceString only available for timecode track"));
        return std::nullopt;
    }
    KPUserData reference;
    if (kqTimeCodeOfTrack(track, true, nullptr, nullptr, nullptr, &reference) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral(" couldn't find source string in timecode track"));
        return std::nullopt;
    }
    const std::optional<QString> name = kqSourceName(reference);
    // A missing name and an empty one both end up as the placeholder, so after a successful read
    // the caller gets a text it can show.
    return name && !name->isEmpty() ? *name : QStringLiteral("No Source Name");
}

double KUExtensions_32bit::timecodeFps(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral("timecodeFps only available for timecode track"));
        return -1;
    }
    KPTimeCodeDef definition;
    // A zero frame duration counts as a failed read, which keeps the division below from giving
    // infinity.
    if (kqTimeCodeOfTrack(track, false, &definition, nullptr, nullptr, nullptr) != KPTimeCodeNoErr ||
        definition.frameDuration == 0) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral("couldn't find fps in timecode track"));
        return -1;
    }
    // A definition of 30000 and 1001 gives 29.97.
    return double(definition.fTimeScale) / double(definition.frameDuration);
}

bool KUExtensions_32bit::timecodeDrop(const std::shared_ptr<KPTrack>& track)
{
    if (!KUExtensions_64bit::isTimecodeTrack(track)) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral("timecodeDrop only available for timecode track"));
        return false;
    }
    KPTimeCodeDef definition;
    if (kqTimeCodeOfTrack(track, false, &definition, nullptr, nullptr, nullptr) != KPTimeCodeNoErr) {
        KQ_LOG_ERROR_FOR(track.get(), QStringLiteral("couldn't find drop flag in timecode track"));
        return false;
    }
    return definition.flags & KPTimeCodeDropFrame;
}

std::shared_ptr<KUTimecode> KUExtensions_32bit::currentTimecode(const std::shared_ptr<KPTrack>& track)
{
    // The frame number belongs to the current time, while rate and drop flag come from the
    // definition at media time 0. Each of the three calls checks and reads the track on its own;
    // when they fail, -1, -1 and false are what gets passed on.
    return KUTimecode::timecodeWithFrame(KXExtensions_Private::currentTimecodeFrameNumber(track),
                                         float(timecodeFps(track)), timecodeDrop(track));
}

std::shared_ptr<KUTimecode> KUExtensions_32bit::startTimecode(const std::shared_ptr<KPTrack>& track)
{
    return KUTimecode::timecodeWithFrame(KXExtensions_Private::startTimecodeFrameNumber(track),
                                         float(timecodeFps(track)), timecodeDrop(track));
}

qint32 KUExtensions_32bit::timeScale(const std::shared_ptr<KPTrack>& track)
{
    const std::shared_ptr<KPMedia> media = track ? track->media() : nullptr;
    return media ? media->timeScale() : 0;
}

std::shared_ptr<KQFrameRate> KUExtensions_32bit::frameRate(const std::shared_ptr<KPTrack>& track)
{
    // The rate is looked up from the media's time scale alone, as non-drop; the timecode
    // definition plays no part, so this also works on other kinds of track.
    return KUQuicktime::initWithTimeScale(timeScale(track), false);
}

std::optional<QString> KUExtensions_32bit::timecodeType(const std::shared_ptr<KPTrack>& track)
{
    if (KUExtensions_64bit::type(track) != KPMediaTypeTimeCode)
        return std::nullopt;
    // A missing or empty label gives none without a log entry, unlike the failures of the timecode
    // readers above.
    const std::optional<QByteArray> label = track->userData().itemData(kpFourCC("kgtt"));
    if (!label || label->isEmpty())
        return std::nullopt;
    return kqMacRomanText(*label);
}
