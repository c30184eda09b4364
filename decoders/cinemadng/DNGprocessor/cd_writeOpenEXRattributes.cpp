/*
 * Serialises OpenEXR header data into a growing byte vector. The write methods end in put, which
 * stores bytes at a movable position. An attribute is a zero-terminated name, a zero-terminated
 * type name, a 32-bit byte count and then the value, so the count given to writeAttributeHeader
 * must equal the bytes written after it. Otherwise a reader loses its place for the rest of the
 * header. writeHeader strings the attributes together, and the C++ type of a field selects the
 * overload and with it the type name stored in the file.
 */
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXRattributes.h"

#include <algorithm>
#include <bit>
#include <cstring>

// OpenEXR files are little-endian and put copies words straight from memory, so a big-endian build
// is stopped here instead of writing swapped numbers.
static_assert(std::endian::native == std::endian::little, "the OpenEXR serialiser writes host words as little-endian");

void cd_writeOpenEXRattributes::put(const void* bytes, size_t count)
{
    // The stream grows only when the write runs past its end. After the position is moved back,
    // bytes are overwritten in place and the old tail remains, so the vector's size can exceed the
    // position.
    if (position + count > stream.size()) {
        stream.resize(size_t(position + count));
    }
    std::memcpy(stream.data() + position, bytes, count);
    position += count;
}

void cd_writeOpenEXRattributes::copyToBuffer(unsigned char* destination, uint64_t count) const
{
    // The copy starts at the beginning of the stream, whatever the position is. A count beyond the
    // stream is cut to its size, and the rest of the destination stays untouched.
    std::memcpy(destination, stream.data(), size_t(std::min<uint64_t>(count, stream.size())));
}

void cd_writeOpenEXRattributes::writeStringZ(const std::string& s)
{
    // The terminator marks where the string ends, so a zero byte inside s would end it early for a
    // reader.
    put(s.data(), s.size());
    writeChar(0);
}

void cd_writeOpenEXRattributes::writeStringNZ(const std::string& s)
{
    put(s.data(), s.size());
}

void cd_writeOpenEXRattributes::writeChar(char c)
{
    put(&c, 1);
}

void cd_writeOpenEXRattributes::writeBasicType(int32_t v)
{
    put(&v, 4);
}

void cd_writeOpenEXRattributes::writeBasicType(uint32_t v)
{
    put(&v, 4);
}

void cd_writeOpenEXRattributes::writeBasicType(float v)
{
    put(&v, 4);
}

void cd_writeOpenEXRattributes::writeBasicType(double v)
{
    put(&v, 8);
}

void cd_writeOpenEXRattributes::writeBasicType(uint64_t v)
{
    put(&v, 8);
}

void cd_writeOpenEXRattributes::writeMagicNumberAndVersion()
{
    // The int32_t casts pick the four-byte overload, giving the bytes 76 2f 31 01. Version 2 with
    // no flag bits set denotes a single-part scan-line file.
    writeBasicType(int32_t(20000630));
    writeBasicType(int32_t(2));
}

void cd_writeOpenEXRattributes::writeLineOffsetTable(const std::vector<uint64_t>& offsets)
{
    // Offsets go out as one raw block of eight bytes per entry, with no count in front. A reader
    // derives the number of entries from the header.
    put(offsets.data(), offsets.size() * 8);
}

void cd_writeOpenEXRattributes::writeAttributeHeader(const std::string& name, const char* typeName, uint32_t size)
{
    writeStringZ(name);
    writeStringZ(typeName);
    writeBasicType(size);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const box2i& v)
{
    writeAttributeHeader(name, "box2i", 16);
    writeBasicType(v.xMin);
    writeBasicType(v.yMin);
    writeBasicType(v.xMax);
    writeBasicType(v.yMax);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const std::vector<channelInfo>& channels)
{
    // The list's size is needed before its entries. It starts at 1 for the closing zero byte, and
    // a channel adds its name, the name's terminator and four 4-byte fields, hence 17. One-letter
    // channels B, G and R give 1 + 3 * 18 = 55.
    uint32_t size = 1;
    for (const channelInfo& c : channels) {
        size += uint32_t(c.name.size()) + 17;
    }
    writeAttributeHeader(name, "chlist", size);
    for (const channelInfo& c : channels) {
        writeStringZ(c.name);
        writeBasicType(c.pixelType);
        // The format has one pLinear byte followed by three reserved zero bytes. A little-endian
        // 32-bit 0 or 1 produces exactly that layout.
        writeBasicType(uint32_t(c.pLinear));
        writeBasicType(c.xSampling);
        writeBasicType(c.ySampling);
    }
    // An empty channel name ends the list.
    writeChar(0);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const chromaticities& v)
{
    writeAttributeHeader(name, "chromaticities", 32);
    for (const v2f& p : {v.red, v.green, v.blue, v.white}) {
        writeBasicType(p.x);
        writeBasicType(p.y);
    }
}

// This has its own name because a uint8_t given to writeAttribute would promote to int and be
// stored as a four-byte "int" attribute.
void cd_writeOpenEXRattributes::writeAttributeCompression(const std::string& name, uint8_t code)
{
    writeAttributeHeader(name, "compression", 1);
    writeChar(char(code));
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, double v)
{
    writeAttributeHeader(name, "double", 8);
    writeBasicType(v);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, float v)
{
    writeAttributeHeader(name, "float", 4);
    writeBasicType(v);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, int32_t v)
{
    writeAttributeHeader(name, "int", 4);
    writeBasicType(v);
}

void cd_writeOpenEXRattributes::writeAttributeLineOrder(const std::string& name, uint8_t code)
{
    writeAttributeHeader(name, "lineOrder", 1);
    writeChar(char(code));
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const keycode& v)
{
    writeAttributeHeader(name, "keycode", 28);
    // Seven 32-bit values make up the 28 bytes declared above. Their order is fixed by the format,
    // since the fields carry no labels.
    for (int32_t f : {v.filmMfcCode, v.filmType, v.prefix, v.count, v.perfOffset, v.perfsPerFrame, v.perfsPerCount}) {
        writeBasicType(f);
    }
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const srational& v)
{
    writeAttributeHeader(name, "rational", 8);
    writeBasicType(v.n);
    writeBasicType(v.d);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const std::string& v)
{
    // The size field already gives the length, so the text has no terminator. An empty string is
    // valid here and has size 0.
    writeAttributeHeader(name, "string", uint32_t(v.size()));
    writeStringNZ(v);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const timecode& v)
{
    writeAttributeHeader(name, "timecode", 8);
    writeBasicType(v.timeAndFlags);
    writeBasicType(v.userData);
}

void cd_writeOpenEXRattributes::writeAttribute(const std::string& name, const v2f& v)
{
    writeAttributeHeader(name, "v2f", 8);
    writeBasicType(v.x);
    writeBasicType(v.y);
}

void cd_writeOpenEXRattributes::writeHeader(const openEXRHeaderInfo& hi)
{
    // A float counts as set when it is not 0.0 (a NaN is set).
    const auto setFloat = [this](const char* name, float v) {
        if (!(v == 0.0f)) {
            writeAttribute(name, v);
        }
    };
    const auto setString = [this](const char* name, const std::string& v) {
        if (!v.empty()) {
            writeAttribute(name, v);
        }
    };
    // The attributes from here to chromaticities are written whatever their values. They include
    // the ones OpenEXR requires of a scan-line file, so they must not become conditional.
    writeAttribute("channels", hi.channels);
    writeAttributeCompression("compression", hi.compression);
    writeAttribute("dataWindow", hi.dataWindow);
    writeAttribute("displayWindow", hi.displayWindow);
    writeAttributeLineOrder("lineOrder", hi.lineOrder);
    writeAttribute("pixelAspectRatio", hi.pixelAspectRatio);
    writeAttribute("screenWindowCenter", hi.screenWindowCenter);
    writeAttribute("screenWindowWidth", hi.screenWindowWidth);
    writeAttribute("uuid", hi.uuid);
    writeAttribute("acesImageContainerFlag", hi.acesFlag);
    writeAttribute("originalImageFlag", hi.originalImageFlag);
    writeAttribute("chromaticities", hi.primaries);
    setFloat("whiteLuminance", hi.whiteLuminance);
    // Only x decides whether the pair is written, and y is not looked at.
    if (!(hi.adoptedNeutral.x == 0.0f)) {
        writeAttribute("adoptedNeutral", hi.adoptedNeutral);
    }
    setString("lookModTransform", hi.lookModTransform);
    setString("owner", hi.owner);
    setString("comments", hi.comments);
    setString("capDate", hi.capDate);
    setFloat("utcOffset", hi.utcOffset);
    setFloat("longitude", hi.longitude);
    setFloat("latitude", hi.latitude);
    setFloat("altitude", hi.altitude);
    setFloat("focus", hi.focus);
    setFloat("expTime", hi.expTime);
    setFloat("aperture", hi.aperture);
    setFloat("isoSpeed", hi.isoSpeed);
    // The time word alone decides. User data with a zero time word is not written.
    if (hi.timeCode.timeAndFlags != 0) {
        writeAttribute("timeCode", hi.timeCode);
    }
    // The frame's perforation count serves as the set marker for the whole key code. Likewise, the
    // numerator does so for framesPerSecond below.
    if (hi.keyCode.perfsPerFrame != 0) {
        writeAttribute("keyCode", hi.keyCode);
    }
    if (hi.framesPerSecond.n != 0) {
        writeAttribute("framesPerSecond", hi.framesPerSecond);
    }
    if (hi.orientation != 0) {
        writeAttribute("orientation", hi.orientation);
    }
    setString("artist", hi.artist);
    setString("make", hi.make);
    setString("model", hi.model);
    setString("software", hi.software);
    setString("dateTime", hi.dateTime);
    setString("copyright", hi.copyright);
    if (hi.imagenumber != 0) {
        writeAttribute("imagenumber", hi.imagenumber);
    }
    // A zero byte where the next attribute name would start reads as an empty name, which ends the
    // header. The line-offset table follows directly after it in the file.
    writeChar(0);
}
