/*
 * Builds small TIFF files in memory from a list of directories, in either byte order. A test fills
 * dirs with entries made by entry() or crafted(), and bytes() then works out the offsets and
 * writes header, directories and values in that order. Counts and types are written as given and
 * not checked against the values, so an inconsistent file can be built on purpose.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Hand-made TIFF structures for the parser's structural cases: directories one after the other
// behind the header, values behind them; entries can hold crafted value fields.
struct KVDNGTinyTiff
{
    struct Entry
    {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<uint8_t> value; // in the file's order; inline when at most 4 bytes
        // Indexes into dirs. They replace value when set, and may name the entry's own directory
        // or an earlier one, which allows loops.
        std::vector<int> subDirs;   // LONG offsets of these directories
        // Takes precedence over both value and subDirs when the entry is written.
        bool fieldSet = false;      // the 4-byte value field as given, no value written
        uint32_t field = 0;
    };
    using Dir = std::vector<Entry>;

    bool big = false;
    std::vector<Dir> dirs;
    // Minimum file size; a shorter file is filled up with zeros.
    size_t padTo = 100;
    // A value below 8 would put the first directory on top of the header.
    uint32_t firstDirOffset = 0; // 0: directly after the header

    static void put(std::vector<uint8_t>& out, uint64_t v, int size, bool big)
    {
        // 0x1234 in two bytes becomes 12 34 when big and 34 12 otherwise; bits above the given
        // size are dropped.
        for (int i = 0; i < size; ++i) {
            out.push_back(uint8_t(v >> (big ? 8 * (size - 1 - i) : 8 * i)));
        }
    }
    std::vector<uint8_t> enc(uint64_t v, int size) const
    {
        std::vector<uint8_t> out;
        put(out, v, size, big);
        return out;
    }
    std::vector<uint8_t> shorts(std::vector<uint32_t> values) const
    {
        std::vector<uint8_t> out;
        for (uint32_t v : values) {
            put(out, v, 2, big);
        }
        return out;
    }
    std::vector<uint8_t> longs(std::vector<uint32_t> values) const
    {
        std::vector<uint8_t> out;
        for (uint32_t v : values) {
            put(out, v, 4, big);
        }
        return out;
    }
    Entry entry(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) const
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = std::move(value);
        return e;
    }
    Entry crafted(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const
    {
        Entry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.fieldSet = true;
        e.field = field;
        return e;
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint32_t> dirOffsets;
        // A directory takes 2 bytes for its count, 12 for each entry and 4 for the next offset.
        // With one and then two entries, the directories start at 8 and 26 and the values at 56.
        // All offsets must be known before writing, since an entry can point forward.
        uint32_t at = firstDirOffset ? firstDirOffset : 8;
        for (const Dir& d : dirs) {
            dirOffsets.push_back(at);
            at += uint32_t(2 + 12 * d.size() + 4);
        }
        std::vector<uint8_t> out;
        put(out, big ? 0x4D4D : 0x4949, 2, false);
        put(out, 42, 2, big);
        put(out, dirOffsets.empty() ? 0 : dirOffsets[0], 4, big);
        out.resize(at, 0);
        std::vector<uint8_t> values;
        uint32_t valueStart = at;
        for (size_t i = 0; i < dirs.size(); ++i) {
            std::vector<uint8_t> dir;
            put(dir, dirs[i].size(), 2, big);
            for (const Entry& e : dirs[i]) {
                std::vector<uint8_t> value = e.value;
                if (!e.subDirs.empty()) {
                    value.clear();
                    for (int d : e.subDirs) {
                        put(value, dirOffsets[size_t(d)], 4, big);
                    }
                }
                put(dir, e.tag, 2, big);
                put(dir, e.type, 2, big);
                put(dir, e.count, 4, big);
                if (e.fieldSet) {
                    put(dir, e.field, 4, big);
                } else if (value.size() <= 4) {
                    // Short values are left-justified in the field in either byte order, with
                    // zeros behind them.
                    value.resize(4, 0);
                    dir.insert(dir.end(), value.begin(), value.end());
                } else {
                    put(dir, valueStart + values.size(), 4, big);
                    values.insert(values.end(), value.begin(), value.end());
                    // Padding to an even length keeps the following value on the same parity as
                    // the first.
                    if (values.size() & 1) {
                        values.push_back(0);
                    }
                }
            }
            // The next offset is zero, so directories are not chained; the later ones are reached
            // through subDirs.
            put(dir, 0, 4, big);
            std::copy(dir.begin(), dir.end(), out.begin() + dirOffsets[i]);
        }
        out.insert(out.end(), values.begin(), values.end());
        if (out.size() < padTo) {
            out.resize(padTo, 0);
        }
        return out;
    }
    std::string text() const
    {
        std::vector<uint8_t> b = bytes();
        return std::string(b.begin(), b.end());
    }
};
