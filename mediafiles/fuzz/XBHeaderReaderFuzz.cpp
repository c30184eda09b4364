// Hands the input to both header decoders, as it is and padded to the header size: a damaged
// header may give any dictionary or none, never a crash or a read outside the buffer.
#include "mediafiles/XBARISequenceClip.h"
#include "mediafiles/XBDPXSequenceClip.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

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
    }
    return 0;
}
