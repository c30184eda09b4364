/*
 * Defines the fixed choices of an ALE export and hands them out as shared elements. They live in
 * function-local statics, made at first use and kept until the process ends, so repeated calls
 * give the same element and callers can compare by identity. The static class functions work
 * without an instance, and the virtual overrides forward to them. Choices are persisted by
 * identifier, so changing an identifier text cuts off values already stored, while a display name
 * can change freely.
 */
#include "app/exchange/formats/KXALEExportEnums.h"

#include "platform/core/KPClassRegistry.h"

#include <QVariantMap>

KP_REGISTER_CLASS(KXALEVideoFormatEnum, KUEnum);
KP_REGISTER_CLASS(KXALESceneShotTakeFormatEnum, KUEnum);
KP_REGISTER_CLASS(KXALEMatchingModeEnum, KUEnum);
KP_REGISTER_CLASS(KXALEClipNameFormatEnum, KUEnum);

namespace {

// Without a third argument the represented object is an invalid QVariant; such an element carries
// just its identifier and name.
KUEnumElementRef kxElement(const char* identifier, const char* name, const QVariant& represented = QVariant())
{
    return KUEnumElement::sourceWithIdentifier(QString::fromLatin1(identifier), QString::fromUtf8(name), represented);
}

// Turns each table row into an element once. The row "1080.23p" becomes the identifier
// "com.korvane.aleExport.videoFormat.1080.23p", the name "1080p/23.976" and the represented object
// {"VIDEO_FORMAT": "1080", "FPS": "23.976"}.
const std::vector<KUEnumElementRef>& kxVideoFormats()
{
    static const std::vector<KUEnumElementRef> elements = [] {
        struct Row
        {
            const char* suffix;
            const char* name;
            const char* format;
            const char* fps;
        };
        // The suffix must be unique, since lookups go by identifier. Format and rate are not
        // enough to find a row: "PAL.25p" and "PAL.25i" both hold PAL and 25. Rates are kept as
        // text, so 23.976 is passed on exactly as written.
        const Row rows[] = {
            {"NTSC.23p", "23.976p NTSC", "NTSC", "23.976"},
            {"NTSC.24p", "24p NTSC", "NTSC", "24"},
            {"NTSC.30i", "30i NTSC", "NTSC", "30"},
            {"PAL.24p", "24p PAL", "PAL", "24"},
            {"PAL.25p", "25p PAL", "PAL", "25"},
            {"PAL.25i", "25i PAL", "PAL", "25"},
            {"720.23p", "720p/23.976", "720", "23.976"},
            {"720.25p", "720p/25", "720", "25"},
            {"720.29p", "720p/29.97", "720", "29.97"},
            {"720.50p", "720p/50", "720", "50"},
            {"720.59p", "720p/59.94", "720", "59.94"},
            {"1080.23p", "1080p/23.976", "1080", "23.976"},
            {"1080.24p", "1080p/24", "1080", "24"},
            {"1080.25p", "1080p/25", "1080", "25"},
            {"1080.29p", "1080p/29.97", "1080", "29.97"},
            {"1080.50p", "1080p/50", "1080", "50"},
            {"1080.59p", "1080p/59.94", "1080", "59.94"},
        };
        std::vector<KUEnumElementRef> made;
        for (const Row& row : rows) {
            const QVariantMap info{{QStringLiteral("VIDEO_FORMAT"), QString::fromLatin1(row.format)},
                                   {QStringLiteral("FPS"), QString::fromLatin1(row.fps)}};
            made.push_back(KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.aleExport.videoFormat.") +
                                                                   QString::fromLatin1(row.suffix),
                                                               QString::fromLatin1(row.name), info));
        }
        return made;
    }();
    return elements;
}

} // namespace

std::vector<KUEnumElementRef> KXALEVideoFormatEnum::classElements()
{
    return kxVideoFormats();
}

// Found by identifier, so rows can be reordered without changing the default; renaming the
// "1080.24p" suffix would make this return null.
KUEnumElementRef KXALEVideoFormatEnum::classDefaultElement()
{
    return elementWithIdentifier(QStringLiteral("com.korvane.aleExport.videoFormat.1080.24p"));
}

// Compares the full identifier, case included. An unknown or empty one gives null, so a caller
// passing a stored value has to be ready for that.
KUEnumElementRef KXALEVideoFormatEnum::elementWithIdentifier(const QString& identifier)
{
    for (const KUEnumElementRef& element : kxVideoFormats())
        if (element->identifier() == identifier)
            return element;
    return nullptr;
}

// The static is made at the first call, and the returned reference stays valid until the process
// ends.
const KUEnumElementRef& KXALESceneShotTakeFormatEnum::takeSeparately()
{
    static const KUEnumElementRef element = kxElement("com.korvane.sceneTakeShotFormat.takeSeparately", "Scene-Shot,Take");
    return element;
}

const KUEnumElementRef& KXALESceneShotTakeFormatEnum::sceneSeparately()
{
    static const KUEnumElementRef element = kxElement("com.korvane.sceneTakeShotFormat.sceneSeparately", "Scene, Shot-Take");
    return element;
}

// Each call builds a new vector, but the elements in it are the accessors' own, so comparing by
// identity still works.
std::vector<KUEnumElementRef> KXALESceneShotTakeFormatEnum::classElements()
{
    return {takeSeparately(), sceneSeparately()};
}

KUEnumElementRef KXALESceneShotTakeFormatEnum::classDefaultElement()
{
    return takeSeparately();
}

// The modes carry no represented object, so code that acts on a mode has to tell them apart by
// element or identifier.
const KUEnumElementRef& KXALEMatchingModeEnum::sourceFile()
{
    static const KUEnumElementRef element = kxElement("com.korvane.aleExport.matchingMode.sourceFile", "Source File");
    return element;
}

const KUEnumElementRef& KXALEMatchingModeEnum::reelNameAsTape()
{
    static const KUEnumElementRef element =
        kxElement("com.korvane.aleExport.matchingMode.reelNameAsTape", "Reel Name in Tape column");
    return element;
}

const KUEnumElementRef& KXALEMatchingModeEnum::sourceFileAsTape()
{
    static const KUEnumElementRef element =
        kxElement("com.korvane.aleExport.matchingMode.sourceFileAsTape", "Source File in Tape column");
    return element;
}

// A new mode needs its own accessor and an entry here; without the entry it would be missing from
// elements().
std::vector<KUEnumElementRef> KXALEMatchingModeEnum::classElements()
{
    return {sourceFile(), reelNameAsTape(), sourceFileAsTape()};
}

// Returns the same element that classElements() lists first, not a copy with equal texts.
KUEnumElementRef KXALEMatchingModeEnum::classDefaultElement()
{
    return sourceFile();
}

const KUEnumElementRef& KXALEClipNameFormatEnum::clipName()
{
    static const KUEnumElementRef element = kxElement("com.korvane.aleExport.clipNameFormat.clipName", "Clip Name");
    return element;
}

const KUEnumElementRef& KXALEClipNameFormatEnum::sceneShotTake()
{
    static const KUEnumElementRef element =
        kxElement("com.korvane.aleExport.clipNameFormat.sceneShotTake", "Scene - Shot - Take");
    return element;
}

std::vector<KUEnumElementRef> KXALEClipNameFormatEnum::classElements()
{
    return {clipName(), sceneShotTake()};
}

// Names the accessor rather than a list position, so reordering classElements() leaves the default
// as it is.
KUEnumElementRef KXALEClipNameFormatEnum::classDefaultElement()
{
    return clipName();
}
