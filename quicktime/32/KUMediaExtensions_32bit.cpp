#include "KUMediaExtensions_32bit.h"

#include "KPTimeCode.h"

std::shared_ptr<KPTimeCodeMediaHandler> KUExtensions_32bit::mediaHandler(const std::shared_ptr<KPTrack>& track)
{
    return KPTimeCodeMediaHandler::handlerForTrack(track);
}
