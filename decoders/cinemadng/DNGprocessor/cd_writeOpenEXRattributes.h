/*
 * Declares a serialiser whose overloads share one byte stream and one write position. Callers
 * write the magic number and version, then the header, then the line-offset table, since the calls
 * produce bytes in the order they are made. StreamPosition tells how far the output reaches, and
 * copyToBuffer hands the bytes over.
 */
#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_openEXRHeaderInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// Serialises what comes before the pixel data of a scan-line OpenEXR file (magic, version, header
// attributes, line-offset table) into a reusable in-memory stream, little-endian.
class cd_writeOpenEXRattributes
{
public:
    void writeMagicNumberAndVersion();
    // The header's attributes, conditional ones only when set, and the closing zero byte.
    void writeHeader(const openEXRHeaderInfo& hi);
    // Entries are file positions in bytes, which depend on the header's length, so the header's
    // size must be known before they can be final.
    void writeLineOffsetTable(const std::vector<uint64_t>& offsets);

    void writeAttribute(const std::string& name, const box2i& v);
    void writeAttribute(const std::string& name, const std::vector<channelInfo>& channels);
    void writeAttribute(const std::string& name, const chromaticities& v);
    void writeAttributeCompression(const std::string& name, uint8_t code);
    void writeAttribute(const std::string& name, double v);
    void writeAttribute(const std::string& name, float v);
    void writeAttribute(const std::string& name, int32_t v);
    void writeAttributeLineOrder(const std::string& name, uint8_t code);
    void writeAttribute(const std::string& name, const keycode& v);
    void writeAttribute(const std::string& name, const srational& v);
    void writeAttribute(const std::string& name, const std::string& v);
    void writeAttribute(const std::string& name, const timecode& v);
    void writeAttribute(const std::string& name, const v2f& v);

    // The size counts the value's bytes only, without the name, the type name or the size field
    // itself.
    void writeAttributeHeader(const std::string& name, const char* typeName, uint32_t size);
    void writeStringZ(const std::string& s);
    void writeStringNZ(const std::string& s);
    void writeChar(char c);
    void writeBasicType(int32_t v);
    void writeBasicType(uint32_t v);
    void writeBasicType(float v);
    void writeBasicType(double v);
    void writeBasicType(uint64_t v);

    uint64_t StreamPosition() const { return position; }
    // Moving the position neither shrinks nor clears the stream. Going back to 0 reuses its
    // memory, and a position past the end makes the next non-empty write fill the gap with zeros.
    void SetStreamPosition(uint64_t p) { position = p; }
    void copyToBuffer(unsigned char* destination, uint64_t count) const;
    const std::vector<unsigned char>& content() const { return stream; }

private:
    void put(const void* bytes, size_t count);

    std::vector<unsigned char> stream;
    // Next byte to write. It can lie before the stream's end after a reset.
    uint64_t position = 0;
};
