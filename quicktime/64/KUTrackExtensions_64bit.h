#pragma once

#include "platform/media/KPTime.h"

#include <QString>
#include <memory>

class KPTrack;

// QTTrack(KUExtensions_64bit)
namespace KUExtensions_64bit {
bool isTimecodeTrack(const std::shared_ptr<KPTrack>& track);
// All zero for a track without header.
KPTimeRange range(const std::shared_ptr<KPTrack>& track);
// The media type ("vide", "soun", "tmcd", …).
QString type(const std::shared_ptr<KPTrack>& track);
} // namespace KUExtensions_64bit
