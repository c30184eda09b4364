/*
 * Takes a file-sequence identifier apart from right to left and builds frame file names from the
 * parts. fromIdentifier finds the last "#", then moves one length leftwards over the padding run,
 * the end frame, the dashes and the start frame; what remains is the prefix. Both numbers are read
 * forwards from where their digits begin, bounded by the frame type's largest value.
 * filenameForFrameNumber joins the parts again for a frame inside the range.
 */
#include "tools/common/KVNFileSequence.h"

#include "tools/common/KVNOutput.h"

#include <cctype>
#include <limits>

namespace {

// An optional sign, then digits up to the first other character; 0 without digits. None when the
// number is negative or beyond the largest value: a frame number never wraps.
std::optional<unsigned long long> frameNumberAt(const std::string& text, size_t position, unsigned long long largest)
{
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    unsigned long long value = 0;
    while (position < text.size() && isdigit(static_cast<unsigned char>(text[position]))) {
        const unsigned digit = static_cast<unsigned>(text[position] - '0');
        // Tested before multiplying, so value cannot overflow: with 32 bits and value 429496729, a
        // next digit 5 gives 4294967295 and passes, a 6 is refused.
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++position;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

size_t withoutTrailing(const std::string& text, size_t length, bool (*test)(char))
{
    while (length > 0 && test(text[length - 1]))
        --length;
    return length;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isDash(char c)
{
    return c == '-';
}

} // namespace

template <typename Frame>
std::optional<KVNBasicFileSequence<Frame>> KVNBasicFileSequence<Frame>::fromIdentifier(const std::string& identifier)
{
    const size_t p = identifier.rfind('#');
    if (p == std::string::npos) {
        KVNOutput::write("ERROR: Wrong arguments - missing hashes in identifier.\n");
        return std::nullopt;
    }
    // The run of "#" ending at p is counted down to position 1; a run that reaches it counts as 0.
    size_t digits = 0;
    for (size_t i = p; i > 0; --i) {
        if (identifier[i] != '#') {
            digits = p - i;
            break;
        }
    }
    // In "seq102-505####.dpx" p is 13 and digits 4, so length starts at 9, on the last digit of
    // 505. Dropping digits gives 7, where 505 is read; the dash gives 6 and the next digits 3,
    // where 102 is read and the prefix "seq" ends.
    size_t length = digits >= 1 ? p - digits : p;
    length = withoutTrailing(identifier, length, isDigit);
    constexpr unsigned long long largest = std::numeric_limits<Frame>::max();
    const std::optional<unsigned long long> endFrame = frameNumberAt(identifier, length, largest);
    length = withoutTrailing(identifier, length, isDash);
    length = withoutTrailing(identifier, length, isDigit);
    const std::optional<unsigned long long> startFrame = frameNumberAt(identifier, length, largest);
    if (!endFrame || !startFrame) {
        KVNOutput::write("ERROR: Wrong arguments - frame number out of range in identifier.\n");
        return std::nullopt;
    }

    KVNBasicFileSequence sequence;
    sequence.mPrefix = identifier.substr(0, length);
    sequence.mPostfix = identifier.substr(p + 1);
    sequence.mStartFrame = static_cast<Frame>(*startFrame);
    sequence.mEndFrameInclusive = static_cast<Frame>(*endFrame);
    sequence.mNumberOfDigits = static_cast<int>(digits);
    return sequence;
}

template <typename Frame>
std::optional<std::string> KVNBasicFileSequence<Frame>::filenameForFrameNumber(Frame frame) const
{
    if (frame < mStartFrame || frame > mEndFrameInclusive) {
        KVNOutput::write("ERROR: framenumber not in range of sequence.\n");
        return std::nullopt;
    }
    // The digits are a minimum width: with 4, frame 102 becomes "0102" and 12345 stays whole.
    return mPrefix + KVNOutput::format("%0*llu", mNumberOfDigits, static_cast<unsigned long long>(frame)) + mPostfix;
}

// The members are defined here and not in the header, so a further frame width needs its own line
// in both places.
template class KVNBasicFileSequence<uint64_t>;
template class KVNBasicFileSequence<uint32_t>;
