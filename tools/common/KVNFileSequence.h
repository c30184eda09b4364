#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A file-sequence identifier such as "seq102-505####.dpx" (prefix, start frame, "-", end frame,
// one "#" per digit of zero padding, postfix) and the names of its frame files. kvncopy keeps
// its frame numbers in 64 bits, kvnverify in 32 bits; each tool names its own width.
template <typename Frame>
class KVNBasicFileSequence {
public:
    // None after printing an error line when the identifier has no "#".
    static std::optional<KVNBasicFileSequence> fromIdentifier(const std::string& identifier);

    Frame startFrame() const { return mStartFrame; }
    Frame endFrameInclusive() const { return mEndFrameInclusive; }
    int numberOfDigits() const { return mNumberOfDigits; }
    const std::string& prefix() const { return mPrefix; }
    const std::string& postfix() const { return mPostfix; }
    Frame duration() const { return static_cast<Frame>(mEndFrameInclusive - mStartFrame + 1); }

    std::optional<std::string> filenameForFrameNumber(Frame frame) const;
    std::optional<std::string> filenameForIndex(Frame index) const
    {
        return filenameForFrameNumber(static_cast<Frame>(mStartFrame + index));
    }

private:
    std::string mPrefix;
    std::string mPostfix;
    Frame mStartFrame = 0;
    Frame mEndFrameInclusive = 0;
    int mNumberOfDigits = 0;
};

extern template class KVNBasicFileSequence<uint64_t>;
extern template class KVNBasicFileSequence<uint32_t>;
