/*
 * Builds timecode records in one of two modes, time or counter, and prints them. Each constructor
 * checks the definition's mode before it stores a member, so a raised exception leaves no
 * half-built record. The mode isn't stored in the record: description() asks the definition for it
 * on each call, so a changed definition changes the output.
 */
#include "quicktime/64/KQTimecodeRecord.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

KQTimecodeRecord::KQTimecodeRecord(KQTimecodeDefinitionRef definition, quint8 hours, quint8 minutes, quint8 seconds,
                                   quint8 frames, bool isNegative)
{
    if (definition && definition->isCounter())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Timecode definition must not be of type counter when creating time based "
                                          "timecode record"));
    // A null definition counts as one that forbids negative times; a non-negative time may go
    // without a definition.
    if (isNegative && !(definition && definition->negativeTimesOK()))
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Timecode definition does not allow negative values"));
    mDefinition = std::move(definition);
    mHours = hours;
    mMinutes = minutes;
    mSeconds = seconds;
    mFrames = frames;
    mIsNegative = isNegative;
}

KQTimecodeRecord::KQTimecodeRecord(KQTimecodeDefinitionRef definition, qint64 counter)
{
    // Null is refused here, since the counter mode can only be confirmed by a definition.
    if (!(definition && definition->isCounter()))
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Timecode definition must be of type counter when creating counter based "
                                          "timecode record"));
    mDefinition = std::move(definition);
    mCounter = counter;
}

KQTimecodeDefinitionRef KQTimecodeRecord::timeCodeDefinition() const
{
    std::lock_guard guard(mLock);
    return mDefinition;
}

void KQTimecodeRecord::setTimeCodeDefinition(KQTimecodeDefinitionRef definition)
{
    std::lock_guard guard(mLock);
    mDefinition = std::move(definition);
}

QString KQTimecodeRecord::timecodeStartString() const
{
    // A dot precedes the frames here, a colon in description(): 1, 2, 3, 4 gives 01:02:03.04 here.
    return kpFormat("%02d:%02d:%02d.%02d", int(mHours), int(mMinutes), int(mSeconds), int(mFrames));
}

QString KQTimecodeRecord::description() const
{
    // The local copy keeps the definition alive if another thread replaces it meanwhile.
    const KQTimecodeDefinitionRef definition = timeCodeDefinition();
    if (definition && definition->isCounter())
        return KPObject::description() + kpFormat("counter: %lu", qulonglong(mCounter));
    return KPObject::description() + kpFormat("%02d:%02d:%02d:%02d", int(mHours), int(mMinutes), int(mSeconds), int(mFrames));
}
