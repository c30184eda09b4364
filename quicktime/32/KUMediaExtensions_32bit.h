#pragma once

#include <memory>

class KPTrack;
class KPTimeCodeMediaHandler;

// QTMedia(KUExtensions_32bit)
namespace KUExtensions_32bit {
// The timecode media handler of the track's media; none for other media.
std::shared_ptr<KPTimeCodeMediaHandler> mediaHandler(const std::shared_ptr<KPTrack>& track);
} // namespace KUExtensions_32bit
