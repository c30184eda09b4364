/*
 * Hands a track to KPTimeCodeMediaHandler and returns the timecode handler it gives.
 */
#include "quicktime/32/KUMediaExtensions_32bit.h"

#include "platform/media/KPTimeCode.h"

std::shared_ptr<KPTimeCodeMediaHandler> KUExtensions_32bit::mediaHandler(const std::shared_ptr<KPTrack>& track)
{
    return KPTimeCodeMediaHandler::handlerForTrack(track);
}
