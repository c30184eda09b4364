#pragma once

#include "platform/media/KPTimeCode.h"

#include <QString>
#include <memory>
#include <optional>

class KPTrack;

// The timecode of a track at media time 0 (current false) or at the movie's current time;
// KPTimeCodeNotTimeCodeMedia for other tracks.
qint32 kqTimeCodeOfTrack(const std::shared_ptr<KPTrack>& track, bool current, KPTimeCodeDef* definition,
                         KPTimeCodeRecord* record, qint32* frameNumber, KPUserData* sourceReference);
// Mac OS Roman text, the item read in full.
QString kqMacRomanText(const QByteArray& bytes);
// The first 'name' text of language 0 in a source reference.
std::optional<QString> kqSourceName(const KPUserData& sourceReference);
