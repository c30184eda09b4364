// Hands the input to both header decoders, as it is and padded to the header size, and a header
// that decodes to the dictionary of the next frame, read against a copy with its first half
// reversed: a damaged header may give any dictionary or none, never a crash or a read outside
// the buffer.
#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBDPXSequenceClip.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

template <typename Clip> void xbFuzzFrames(const QByteArray& input)
{
    const auto header = Clip::headerForData(input);
    if (!header)
        return;
    QByteArray other = input;
    std::reverse(other.begin(), other.begin() + other.size() / 2);
    if (const auto previous = Clip::headerForData(other))
        (void)header->dictionaryAfter(*previous, previous->dictionary());
    (void)header->dictionaryAfter(*header, header->dictionary());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)XBDPXSequenceClip::sequenceInfoForData(input);
    (void)XBARISequenceClip::sequenceInfoForData(input);
    for (const int headerSize : {XBDPXSequenceClip::kDPXHeaderSize, XBARISequenceClip::kARIHeaderSize}) {
        if (input.size() >= headerSize)
            continue;
        QByteArray padded = input;
        padded.append(QByteArray(headerSize - input.size(), '\0'));
        (void)XBDPXSequenceClip::sequenceInfoForData(padded);
        (void)XBARISequenceClip::sequenceInfoForData(padded);
        xbFuzzFrames<XBDPXSequenceClip>(padded);
        xbFuzzFrames<XBARISequenceClip>(padded);
    }
    xbFuzzFrames<XBDPXSequenceClip>(input);
    xbFuzzFrames<XBARISequenceClip>(input);
    return 0;
}
