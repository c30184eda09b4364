#pragma once

#include "platform/media/KPTimeCode.h"

class KQTimecodeDefinition;
class KQTimecodeRecord;

// KQTimecodeDefinition(KUQuicktimeTimecode) and KQTimecodeRecord(KUQuicktimeTimecode)
namespace KUQuicktimeTimecode {
// Flags 8 alone for a counter, else 1 drop + 2 24-hour maximum + 4 negatives; the rate's time
// scale, the low 32 bits of its frame duration and its nominal frames.
KPTimeCodeDef quicktimeTimeCodeDef(const KQTimecodeDefinition& definition);
// A counter's low 32 bits, else hours, minutes (bit 0x80 when negative), seconds, frames.
KPTimeCodeRecord quicktimeTimeCodeRecord(const KQTimecodeRecord& record);
} // namespace KUQuicktimeTimecode
