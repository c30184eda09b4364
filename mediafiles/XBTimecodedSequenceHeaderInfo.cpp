/*
 * Adds a start and an end time code to the sequence header info. Each initialiser first runs the
 * base one and, only if that succeeds, derives the time codes from the first and last image infos
 * it has stored. Failing to derive them is logged but does not fail the initialiser.
 */
#include "mediafiles/XBTimecodedSequenceHeaderInfo.h"

#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "utilities/timecode/KUTimecode.h"

// Gives up only this object's references; a caller that still holds a time code keeps it alive.
XBTimecodedSequenceHeaderInfo::~XBTimecodedSequenceHeaderInfo()
{
    setStartTimecode(nullptr);
    setEndTimecodeInclusive(nullptr);
}

bool XBTimecodedSequenceHeaderInfo::initWithFirstInfo(const std::optional<QVariantMap>& firstInfo,
                                                      const std::optional<QStringList>& paths)
{
    // With no last info there is no source for the end time code, so createTimecodes() sets
    // neither of the two.
    return initWithFirstInfo(firstInfo, std::nullopt, paths);
}

// Not virtual in the base class: the call must be made on this type or a subclass, as
// headerInfoWithFirstInfo<T>() does, or the time codes are not created.
bool XBTimecodedSequenceHeaderInfo::initWithFirstInfo(const std::optional<QVariantMap>& firstInfo,
                                                      const std::optional<QVariantMap>& lastInfo,
                                                      const std::optional<QStringList>& paths)
{
    if (!XBSequenceHeaderInfo::initWithFirstInfo(firstInfo, lastInfo, paths))
        return false;
    createTimecodes();
    return true;
}

bool XBTimecodedSequenceHeaderInfo::initWithData(const QByteArray& data)
{
    if (!XBSequenceHeaderInfo::initWithData(data))
        return false;
    createTimecodes();
    return true;
}

QVariant XBTimecodedSequenceHeaderInfo::firstInfoValue(const QString& key) const
{
    const std::optional<QVariantMap> info = firstImageInfo();
    return info ? info->value(key) : QVariant();
}

void XBTimecodedSequenceHeaderInfo::createTimecodes()
{
    QStringList messages;
    // timecodeKeys() is pure virtual here, so this has to run after construction, from an
    // initialiser, and not from a constructor of this class.
    const auto timecodes = xbSequenceTimecodes(firstImageInfo(), lastImageInfo(), timecodeKeys(), messages);
    for (const QString& message : messages)
        XB_LOG_ERROR(message);
    // Both time codes are set or neither is; on failure the values already held stay.
    if (!timecodes)
        return;
    setStartTimecode(timecodes->start);
    setEndTimecodeInclusive(timecodes->end);
}

std::shared_ptr<KUTimecode> XBTimecodedSequenceHeaderInfo::startTimecode() const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mStartTimecode;
}

void XBTimecodedSequenceHeaderInfo::setStartTimecode(const std::shared_ptr<KUTimecode>& timecode)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mStartTimecode = timecode;
}

std::shared_ptr<KUTimecode> XBTimecodedSequenceHeaderInfo::endTimecodeInclusive() const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mEndTimecodeInclusive;
}

// Start and end are locked separately, so a reader on another thread may see a new start beside an
// old end.
void XBTimecodedSequenceHeaderInfo::setEndTimecodeInclusive(const std::shared_ptr<KUTimecode>& timecode)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mEndTimecodeInclusive = timecode;
}
