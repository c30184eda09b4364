#pragma once

#include <QString>

// A frame-based clip read frame by frame.
class KRPlayingEssentialsSequence
{
public:
    virtual ~KRPlayingEssentialsSequence() = default;
    virtual QString filePathForSequenceIndex(quint64 index) const = 0;
};
