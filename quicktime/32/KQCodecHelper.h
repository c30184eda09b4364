#pragma once

#include "platform/core/KPError.h"
#include "platform/media/KPCodecRegistry.h"

#include <QString>
#include <optional>

// Questions about the installed codecs (FFmpeg's, through KPCodecRegistry). Errors returned
// through the out-parameters are of domain "KUErrorDomain" with code 0.
class KQCodecHelper
{
public:
    // The last software component of the type for the code, in FFmpeg's order; none with an
    // error when there is none.
    static std::optional<KPCodecComponent> componentForCodecType(quint32 codecType, quint32 componentType,
                                                                 KPError* error);
    // The same with component type 'imco' (an encoder).
    static std::optional<KPCodecComponent> componentForCodecType(quint32 codecType, KPError* error);
    // Writes "codec: %@" for each pixel format the component lists, then answers whether the
    // format is among them.
    static bool doesCodecSupportPixelFormat(const KPCodecComponent& component, quint32 pixelFormat);
    // YES for "tseq"; else whether the codec's encoder takes 'b64a', 'v210' or 'r4fl'.
    static bool codecSupportsHighPrecision(const QString& codec);
    // 32 without high precision; else the first of 'b64a', 'v210', 'r4fl' the encoder takes, or
    // 0 with an error.
    static quint32 pixelFormatForCodec(const QString& codec, bool highPrecision, KPError* error);
    // Whether the encoder opens on a thread of its own (within about a second); cached for the
    // life of the process.
    static bool isCodecThreadSafe(const QString& codec);
    // The codec's display name; none for a code that neither our table nor FFmpeg knows.
    static std::optional<QString> codecNameForFourLetterChar(const QString& code);
    // Our table's row of 'v216', one "%@ - %@" line (key, value) per entry.
    static void printAvailableCoreVideoPixelFormats();
};
