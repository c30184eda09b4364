/*
 * Translates the universal labels of MXF header metadata into names and value types, and raw
 * property values into display text. Two constant tables hold the knowledge: kProperties is loaded
 * once into a hash keyed by the label with its version byte cleared, while the much shorter kSets
 * is scanned directly. A caller first looks up a property to get its Type, then uses itemType and
 * itemSize to split an array value, and passes each single value with its type to valueText.
 * Whatever the tables or the formatter cannot interpret still gets a text: the dotted label for a
 * name, hexadecimal bytes for a value.
 */
#include "decoders/mxf/klv/KvnMXFDictionary.h"

#include <QHash>

namespace KvnMXFDictionary {
namespace {

// One row of kProperties. A new property needs only a new row here, as long as its Type is already
// handled by valueText or, for an array, by itemType and itemSize.
struct Entry
{
    // Parsed by KvnUL::fromText when the hash is built. Byte 8 may hold whichever version, because
    // tableKey clears it both here and in the look-up.
    const char* ul;
    // Handed out as a bare pointer, so it must stay a string with static lifetime. Two names also
    // steer behaviour: KvnMXFHeaderMetadata::read compares with "InstanceUID" and "PackageUID" to
    // find the identity of a set, so renaming those rows would leave the references unresolved.
    const char* name;
    // Decides the text format, whether the value is split into items, and whether it is followed
    // as a reference. A row with Type::Unknown, such as PixelLayout, still gives a name, but its
    // value is shown as hexadecimal.
    Type type;
};

// Properties. Where several sets share a property (the generic package, track and descriptor
// properties), the name is the property's own.
const Entry kProperties[] = {
    // Interchange object, Preface, Identification
    {"06.0E.2B.34.01.01.01.01.01.01.15.02.00.00.00.00", "InstanceUID", Type::UUID},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.08.00.00.00", "GenerationUID", Type::UUID},
    {"06.0E.2B.34.01.01.01.02.07.02.01.10.02.04.00.00", "LastModifiedDate", Type::Timestamp},
    {"06.0E.2B.34.01.01.01.02.03.01.02.01.05.00.00.00", "Version", Type::UInt16},
    {"06.0E.2B.34.01.01.01.02.03.01.02.01.04.00.00.00", "ObjectModelVersion", Type::UInt32},
    {"06.0E.2B.34.01.01.01.04.06.01.01.04.01.08.00.00", "PrimaryPackage", Type::WeakRef},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.06.04.00.00", "Identifications", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.02.01.00.00", "ContentStorage", Type::StrongRef},
    {"06.0E.2B.34.01.01.01.05.01.02.02.03.00.00.00.00", "OperationalPattern", Type::UL},
    {"06.0E.2B.34.01.01.01.05.01.02.02.10.02.01.00.00", "EssenceContainers", Type::ULBatch},
    {"06.0E.2B.34.01.01.01.05.01.02.02.10.02.02.00.00", "DMSchemes", Type::ULBatch},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.01.00.00.00", "ThisGenerationUID", Type::UUID},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.02.01.00.00", "CompanyName", Type::UTF16},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.03.01.00.00", "ProductName", Type::UTF16},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.04.00.00.00", "ProductVersion", Type::ProductVersion},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.05.01.00.00", "VersionString", Type::UTF16},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.07.00.00.00", "ProductUID", Type::UUID},
    {"06.0E.2B.34.01.01.01.02.07.02.01.10.02.03.00.00", "ModificationDate", Type::Timestamp},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.0A.00.00.00", "ToolkitVersion", Type::ProductVersion},
    {"06.0E.2B.34.01.01.01.02.05.20.07.01.06.01.00.00", "Platform", Type::UTF16},
    // Content storage, essence container data
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.05.01.00.00", "Packages", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.05.02.00.00", "EssenceContainerData", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.02.06.01.01.06.01.00.00.00", "LinkedPackageUID", Type::GlobalRef},
    {"06.0E.2B.34.01.01.01.04.01.03.04.05.00.00.00.00", "IndexSID", Type::UInt32},
    {"06.0E.2B.34.01.01.01.04.01.03.04.04.00.00.00.00", "BodySID", Type::UInt32},
    // Packages
    {"06.0E.2B.34.01.01.01.01.01.01.15.10.00.00.00.00", "PackageUID", Type::UMID},
    {"06.0E.2B.34.01.01.01.01.01.03.03.02.01.00.00.00", "PackageName", Type::UTF16},
    {"06.0E.2B.34.01.01.01.02.07.02.01.10.01.03.00.00", "PackageCreationDate", Type::Timestamp},
    {"06.0E.2B.34.01.01.01.02.07.02.01.10.02.05.00.00", "PackageModifiedDate", Type::Timestamp},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.06.05.00.00", "Tracks", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.02.03.00.00", "Descriptor", Type::StrongRef},
    // Tracks and components
    {"06.0E.2B.34.01.01.01.02.01.07.01.01.00.00.00.00", "TrackID", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.01.04.01.03.00.00.00.00", "TrackNumber", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.01.07.01.02.01.00.00.00", "TrackName", Type::UTF16},
    {"06.0E.2B.34.01.01.01.02.05.30.04.05.00.00.00.00", "EditRate", Type::Rational},
    {"06.0E.2B.34.01.01.01.02.07.02.01.03.01.03.00.00", "Origin", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.02.04.00.00", "Sequence", Type::StrongRef},
    {"06.0E.2B.34.01.01.01.02.04.07.01.00.00.00.00.00", "DataDefinition", Type::UL},
    {"06.0E.2B.34.01.01.01.02.07.02.02.01.01.03.00.00", "Duration", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.06.09.00.00", "StructuralComponents", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.02.07.02.01.03.01.04.00.00", "StartPosition", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.06.01.01.03.01.00.00.00", "SourcePackageID", Type::GlobalRef},
    {"06.0E.2B.34.01.01.01.02.06.01.01.03.02.00.00.00", "SourceTrackID", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.07.02.01.03.01.05.00.00", "StartTimecode", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.04.04.01.01.02.06.00.00", "RoundedTimecodeBase", Type::UInt16},
    {"06.0E.2B.34.01.01.01.01.04.04.01.01.05.00.00.00", "DropFrame", Type::Boolean},
    // Descriptive metadata segments
    {"06.0E.2B.34.01.01.01.02.07.02.01.03.03.03.00.00", "EventStartPosition", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.05.30.04.04.01.00.00.00", "EventComment", Type::UTF16},
    {"06.0E.2B.34.01.01.01.04.01.07.01.05.00.00.00.00", "TrackIDs", Type::UInt32Batch},
    {"06.0E.2B.34.01.01.01.05.06.01.01.04.02.0C.00.00", "DMFramework", Type::StrongRef},
    // Descriptors
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.06.03.00.00", "Locators", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.01.01.02.01.01.00.00.00.00", "URLString", Type::UTF16},
    {"06.0E.2B.34.01.01.01.04.06.01.01.04.06.0B.00.00", "FileDescriptors", Type::StrongRefArray},
    {"06.0E.2B.34.01.01.01.05.06.01.01.03.05.00.00.00", "LinkedTrackID", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.06.01.01.00.00.00.00", "SampleRate", Type::Rational},
    {"06.0E.2B.34.01.01.01.01.04.06.01.02.00.00.00.00", "ContainerDuration", Type::Int64},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.01.02.00.00", "EssenceContainer", Type::UL},
    {"06.0E.2B.34.01.01.01.02.06.01.01.04.01.03.00.00", "Codec", Type::UL},
    {"06.0E.2B.34.01.01.01.05.04.05.01.13.00.00.00.00", "SignalStandard", Type::UInt8},
    {"06.0E.2B.34.01.01.01.01.04.01.03.01.04.00.00.00", "FrameLayout", Type::UInt8},
    {"06.0E.2B.34.01.01.01.01.04.01.05.02.02.00.00.00", "StoredWidth", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.02.01.00.00.00", "StoredHeight", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.03.02.08.00.00.00", "StoredF2Offset", Type::Int32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.08.00.00.00", "SampledWidth", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.07.00.00.00", "SampledHeight", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.09.00.00.00", "SampledXOffset", Type::Int32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.0A.00.00.00", "SampledYOffset", Type::Int32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.0B.00.00.00", "DisplayHeight", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.0C.00.00.00", "DisplayWidth", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.0D.00.00.00", "DisplayXOffset", Type::Int32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.0E.00.00.00", "DisplayYOffset", Type::Int32},
    {"06.0E.2B.34.01.01.01.05.04.01.03.02.07.00.00.00", "DisplayF2Offset", Type::Int32},
    {"06.0E.2B.34.01.01.01.01.04.01.01.01.01.00.00.00", "AspectRatio", Type::Rational},
    {"06.0E.2B.34.01.01.01.05.04.01.03.02.09.00.00.00", "ActiveFormatDescriptor", Type::UInt8},
    {"06.0E.2B.34.01.01.01.02.04.01.03.02.05.00.00.00", "VideoLineMap", Type::Int32Batch},
    {"06.0E.2B.34.01.01.01.02.05.20.01.02.00.00.00.00", "AlphaTransparency", Type::UInt8},
    {"06.0E.2B.34.01.01.01.02.04.01.02.01.01.01.02.00", "CaptureGamma", Type::UL},
    {"06.0E.2B.34.01.01.01.02.04.01.02.01.01.03.01.00", "CodingEquations", Type::UL},
    {"06.0E.2B.34.01.01.01.09.04.01.02.01.01.06.01.00", "ColorPrimaries", Type::UL},
    {"06.0E.2B.34.01.01.01.02.04.18.01.01.00.00.00.00", "ImageAlignmentOffset", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.04.18.01.02.00.00.00.00", "ImageStartOffset", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.04.18.01.03.00.00.00.00", "ImageEndOffset", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.04.01.03.01.06.00.00.00", "FieldDominance", Type::UInt8},
    {"06.0E.2B.34.01.01.01.02.04.01.06.01.00.00.00.00", "PictureEssenceCoding", Type::UL},
    {"06.0E.2B.34.01.01.01.02.04.01.05.03.0A.00.00.00", "ComponentDepth", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.05.00.00.00", "HorizontalSubsampling", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.04.01.05.01.10.00.00.00", "VerticalSubsampling", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.01.06.00.00.00", "ColorSiting", Type::UInt8},
    {"06.0E.2B.34.01.01.01.05.03.01.02.01.0A.00.00.00", "ReversedByteOrder", Type::Boolean},
    {"06.0E.2B.34.01.01.01.02.04.18.01.04.00.00.00.00", "PaddingBits", Type::Int16},
    {"06.0E.2B.34.01.01.01.02.04.01.05.03.07.00.00.00", "AlphaSampleDepth", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.03.03.00.00.00", "BlackRefLevel", Type::UInt32},
    {"06.0E.2B.34.01.01.01.01.04.01.05.03.04.00.00.00", "WhiteReflevel", Type::UInt32},
    {"06.0E.2B.34.01.01.01.02.04.01.05.03.05.00.00.00", "ColorRange", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.05.03.0B.00.00.00", "ComponentMaxRef", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.05.03.0C.00.00.00", "ComponentMinRef", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.05.03.0D.00.00.00", "AlphaMaxRef", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.05.03.0E.00.00.00", "AlphaMinRef", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.01.04.04.01.00.00.00", "ScanningDirection", Type::UInt8},
    {"06.0E.2B.34.01.01.01.02.04.01.05.03.06.00.00.00", "PixelLayout", Type::Unknown},
    {"06.0E.2B.34.01.01.01.04.04.02.03.01.04.00.00.00", "Locked", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.02.03.01.01.01.00.00", "AudioSamplingRate", Type::Rational},
    {"06.0E.2B.34.01.01.01.01.04.02.01.01.03.00.00.00", "AudioRefLevel", Type::Int8},
    {"06.0E.2B.34.01.01.01.01.04.02.01.01.01.00.00.00", "ElectroSpatialFormulation", Type::UInt8},
    {"06.0E.2B.34.01.01.01.05.04.02.01.01.04.00.00.00", "ChannelCount", Type::UInt32},
    {"06.0E.2B.34.01.01.01.04.04.02.03.03.04.00.00.00", "QuantizationBits", Type::UInt32},
    {"06.0E.2B.34.01.01.01.05.04.02.07.01.00.00.00.00", "DialNorm", Type::Int8},
    {"06.0E.2B.34.01.01.01.02.04.02.04.02.00.00.00.00", "SoundEssenceCompression", Type::UL},
    {"06.0E.2B.34.01.01.01.05.04.02.03.02.01.00.00.00", "BlockAlign", Type::UInt16},
    {"06.0E.2B.34.01.01.01.05.04.02.03.02.02.00.00.00", "SequenceOffset", Type::UInt8},
    {"06.0E.2B.34.01.01.01.05.04.02.03.03.05.00.00.00", "AvgBps", Type::UInt32},
    {"06.0E.2B.34.01.01.01.07.04.02.01.01.05.00.00.00", "ChannelAssignment", Type::UL},
    // MPEG-2 video descriptor
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.02.00.00", "SingleSequence", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.03.00.00", "ConstantBFrames", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.04.00.00", "CodedContentType", Type::UInt8},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.05.00.00", "LowDelay", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.06.00.00", "ClosedGOP", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.07.00.00", "IdenticalGOP", Type::Boolean},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.08.00.00", "MaxGOP", Type::UInt16},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.09.00.00", "BPictureCount", Type::UInt16},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.0A.00.00", "ProfileAndLevel", Type::UInt8},
    {"06.0E.2B.34.01.01.01.05.04.01.06.02.01.0B.00.00", "BitRate", Type::UInt32},
};

// One row of kSets: set keys share all their other bytes, apart from the ignored version, so a
// single byte is enough to tell them apart.
struct SetEntry
{
    // Compared with bytes[14] of the key, counting from zero: the xx in the pattern below.
    unsigned byte13;
    const char* name;
};

// Sets: 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.xx.00.
const SetEntry kSets[] = {
    {0x2F, "Preface"},
    {0x30, "Identification"},
    {0x18, "ContentStorage"},
    {0x23, "EssenceContainerData"},
    {0x36, "MaterialPackage"},
    {0x37, "SourcePackage"},
    {0x3B, "Track"},
    {0x39, "EventTrack"},
    {0x3A, "StaticTrack"},
    {0x0F, "Sequence"},
    {0x11, "SourceClip"},
    {0x14, "TimecodeComponent"},
    {0x09, "Filler"},
    {0x41, "DMSegment"},
    {0x45, "DMSourceClip"},
    {0x25, "FileDescriptor"},
    {0x44, "MultipleDescriptor"},
    {0x27, "GenericPictureEssenceDescriptor"},
    {0x28, "CDCIEssenceDescriptor"},
    {0x29, "RGBAEssenceDescriptor"},
    {0x42, "GenericSoundEssenceDescriptor"},
    {0x43, "GenericDataEssenceDescriptor"},
    {0x47, "AES3PCMDescriptor"},
    {0x48, "WaveAudioDescriptor"},
    {0x32, "NetworkLocator"},
    {0x33, "TextLocator"},
    {0x51, "MPEG2VideoDescriptor"},
};

// The version byte cleared, so that a look-up matches as KvnUL::matches does.
QByteArray tableKey(const KvnUL& ul)
{
    // The length is given explicitly because labels contain zero bytes, at which a plain C string
    // would end. The constructor copies the bytes, so clearing one below leaves the caller's label
    // untouched.
    QByteArray key(reinterpret_cast<const char*>(ul.bytes.data()), 16);
    // Index 7 is the eighth byte, the registry version. A file that writes 06.0E.2B.34.01.01.01.05
    // and a row with 06.0E.2B.34.01.01.01.02 both become 06.0E.2B.34.01.01.01.00 here, so they
    // meet if the remaining eight bytes agree.
    key[7] = 0;
    return key;
}

// Gives the hash behind property(), built from kProperties on the first call and only read
// afterwards.
const QHash<QByteArray, Property>& propertyTable()
{
    // C++ runs the initialiser of a local static exactly once, even when several threads arrive
    // together, and the table is const from then on. That is what lets look-ups do without a lock.
    static const QHash<QByteArray, Property> table = [] {
        // Rows that differ only in their version byte share one key here, and insert replaces the
        // earlier value, so the later of two such rows would win.
        QHash<QByteArray, Property> t;
        for (const Entry& e : kProperties)
            t.insert(tableKey(KvnUL::fromText(e.ul)), {e.name, e.type});
        return t;
    }();
    return table;
}

// Reads n bytes as a big-endian unsigned number; the bytes 01 02 give 1 * 256 + 2 = 258. The
// caller must have checked that n bytes are there, and n must not exceed 8, or the first bytes are
// shifted out.
std::uint64_t be(const char* p, int n)
{
    std::uint64_t v = 0;
    // The cast to an unsigned byte matters where char is signed: a byte such as 0xFF would
    // otherwise be extended to 64 one-bits and overwrite the bytes already gathered.
    for (int i = 0; i < n; ++i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

// Writes a value in the same dotted form as KvnUL::text, for a value of whatever length: 16 bytes
// give 47 characters, 32 bytes give 95, and an empty value gives an empty string.
QString dotted(const QByteArray& value)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i)
            out.append(QLatin1Char('.'));
        // High half first, then the low half: 0x2B gives digits[2] and digits[11], "2B". Without
        // the unsigned cast a byte from 0x80 up could give a negative index.
        out.append(QLatin1Char(digits[std::uint8_t(value[i]) >> 4]));
        out.append(QLatin1Char(digits[std::uint8_t(value[i]) & 0xF]));
    }
    return out;
}

} // namespace

// Clears the version byte of the wanted label just as the table did with its own. For an unknown
// label QHash::value returns a default Property, which is the null name and Type::Unknown that
// callers test for.
Property property(const KvnUL& ul)
{
    return propertyTable().value(tableKey(ul));
}

// Recognises a set key in two steps: the fixed part must agree with the common pattern, then the
// one variable byte selects the row. A key of another kind and a set missing from kSets both give
// null.
const char* setName(const KvnUL& key)
{
    static const KvnUL base = KvnUL::fromText("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.00.00");
    // The variable byte is blanked in a copy so that one comparison with base covers the whole
    // fixed part. For the Preface, byte 14 goes from 0x2F to 0 in the probe, while the loop below
    // still reads 0x2F from the original key.
    KvnUL probe = key;
    probe.bytes[14] = 0;
    if (!probe.matches(base) || key.bytes[15] != 0)
        return nullptr;
    // A linear scan is enough for so few rows; the first row with the byte wins.
    for (const SetEntry& e : kSets)
        if (e.byte13 == key.bytes[14])
            return e.name;
    return nullptr;
}

// Callers that must know whether the name came from the table have to ask property() as well,
// since the fallback text looks like an ordinary name here.
QString propertyName(const KvnUL& ul)
{
    const Property p = property(ul);
    return p.name ? QString::fromLatin1(p.name) : ul.text();
}

QString setDisplayName(const KvnUL& key)
{
    const char* name = setName(key);
    return name ? QString::fromLatin1(name) : key.text();
}

// Puts a space between the bytes, unlike the dots of labels, so 0A FF reads "0A FF". It is the
// fallback of valueText and is also used for arrays whose header does not add up.
QString hexText(const QByteArray& value)
{
    return QString::fromLatin1(value.toHex(' ').toUpper());
}

// Each case checks the size before it reads a byte and returns its text when the value fits. A
// plain break out of the switch therefore means "not this type after all" and leads to the
// hexadecimal text at the end. Array types have no case of their own and end there too; their
// items must be passed one by one with the type from itemType.
QString valueText(Type type, const QByteArray& value)
{
    const char* p = value.constData();
    const qsizetype n = value.size();
    // The size must be equal, not merely sufficient: a UInt32 of 5 bytes is shown as hexadecimal
    // rather than cut to its first 4.
    auto fits = [n](qsizetype size) { return n == size; };
    switch (type) {
    case Type::UInt8:
    case Type::UInt16:
    case Type::UInt32:
    case Type::UInt64: {
        const qsizetype size = type == Type::UInt8 ? 1 : type == Type::UInt16 ? 2 : type == Type::UInt32 ? 4 : 8;
        if (fits(size))
            return QString::number(be(p, int(size)));
        break;
    }
    case Type::Int8:
    case Type::Int16:
    case Type::Int32:
    case Type::Int64: {
        const qsizetype size = type == Type::Int8 ? 1 : type == Type::Int16 ? 2 : type == Type::Int32 ? 4 : 8;
        if (fits(size)) {
            const std::uint64_t raw = be(p, int(size));
            // Sign extension: the value is moved up until its sign bit is the top bit of 64, then
            // moved back as a signed number. For an Int16 of FF FE, raw is 65534 and shift is 48,
            // and the result is -2. For 8 bytes the shift is 0.
            const int shift = int(64 - 8 * size);
            return QString::number(qint64(raw << shift) >> shift);
        }
        break;
    }
    case Type::Boolean:
        // Whatever is not zero counts as true, not just 1.
        if (fits(1))
            return p[0] ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case Type::Rational:
        // Numerator and denominator are signed 32-bit numbers, shown without reducing or dividing,
        // so a zero denominator does no harm. 00 00 75 30 00 00 03 E9 gives "30000/1001".
        if (fits(8))
            return QStringLiteral("%1/%2").arg(qint32(be(p, 4))).arg(qint32(be(p + 4, 4)));
        break;
    case Type::UL:
    case Type::UUID:
    case Type::StrongRef:
    case Type::WeakRef:
        if (fits(16))
            return dotted(value);
        break;
    case Type::UMID:
    case Type::GlobalRef:
        if (fits(32))
            return dotted(value);
        break;
    case Type::Timestamp:
        // Two bytes of year, then month, day, hour, minute and second in a byte each. The last
        // byte counts steps of 4 ms, so 0x19 gives 25 * 4 = 100 and the text ends in ".100". The
        // fields are not checked against the calendar; an all-zero date is printed as zeros.
        if (fits(8))
            return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", int(be(p, 2)), int(std::uint8_t(p[2])),
                                     int(std::uint8_t(p[3])), int(std::uint8_t(p[4])), int(std::uint8_t(p[5])),
                                     int(std::uint8_t(p[6])), int(std::uint8_t(p[7])) * 4);
        break;
    case Type::UTF16: {
        // An odd number of bytes cannot be whole UTF-16 units. This break leaves the switch, so
        // the value is shown as hexadecimal.
        if (n % 2)
            break;
        QString text;
        for (qsizetype i = 0; i + 1 < n; i += 2) {
            const char16_t unit = char16_t(be(p + i, 2));
            // The text ends at the first zero unit, and padding after it is dropped. This break
            // leaves only the loop, so the text gathered so far is returned.
            if (unit == 0)
                break;
            // Units are appended one by one as they stand; the two halves of a surrogate pair end
            // up side by side, which is how QString stores such a character.
            text.append(QChar(unit));
        }
        return text;
    }
    case Type::ProductVersion:
        // Five 16-bit numbers, joined by dots: 00 01 00 02 00 03 00 04 00 05 gives "1.2.3.4.5".
        if (fits(10))
            return QStringLiteral("%1.%2.%3.%4.%5")
                .arg(be(p, 2))
                .arg(be(p + 2, 2))
                .arg(be(p + 4, 2))
                .arg(be(p + 6, 2))
                .arg(be(p + 8, 2));
        break;
    default:
        break;
    }
    return hexText(value);
}

// Maps an array or batch type to the type of its items and returns all other types unchanged.
// isArray relies on that difference, so a new array type must get a case here or its value will be
// treated as a single one.
Type itemType(Type type)
{
    switch (type) {
    case Type::ULBatch:
        return Type::UL;
    case Type::UInt32Batch:
        return Type::UInt32;
    case Type::Int32Batch:
        return Type::Int32;
    case Type::StrongRefArray:
        return Type::StrongRef;
    case Type::WeakRefArray:
        return Type::WeakRef;
    default:
        return type;
    }
}

// Accepts an array type or its item type alike, since both go through itemType first. Every array
// type above has a fixed item size; one added without a case here gives 0, and its items would
// then be accepted in whatever size the file declares.
int itemSize(Type type)
{
    switch (itemType(type)) {
    case Type::UL:
    case Type::StrongRef:
    case Type::WeakRef:
        return 16;
    case Type::UInt32:
    case Type::Int32:
        return 4;
    default:
        return 0;
    }
}

bool isArray(Type type)
{
    return itemType(type) != type;
}

// Array types give 0: the reference belongs to the items, so ask with itemType(type) for those.
// KvnMXFHeaderMetadata tests these numbers when it links sets, so they must stay in step with it.
int referenceType(Type type)
{
    switch (type) {
    case Type::StrongRef:
        return 1;
    case Type::WeakRef:
        return 2;
    case Type::GlobalRef:
        return 4;
    default:
        return 0;
    }
}

} // namespace KvnMXFDictionary
