/*
 * Builds synthetic frames in memory and runs shell commands for the tests that compare against
 * outside programs. A test sets the public fields first and then calls header() or frame(), which
 * build a new array from the current values on each call. Later changes to the bytes go through
 * put.
 */
#pragma once

// ARRIRAW frames for the tests: a header with the fields the decoder reads and a mosaic packed as
// the camera packs it.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The defaults fit together: 4 + 56 columns and 3 + 32 rows stay inside the 64 x 40 mosaic.
struct KVARITestFrame
{
    std::uint32_t rawWidth = 64, rawHeight = 40;
    std::uint32_t left = 4, top = 3, width = 56, height = 32;
    std::uint32_t asa = 800, black = 256, white = 4095, version = 3;
    float wb[3] = {1.0f, 1.0f, 1.0f};
    float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::string model = "ALXT";
    std::function<std::uint16_t(int x, int y)> sample = [](int x, int y) { return std::uint16_t((x * 37 + y * 101) % 4096); };

    QByteArray header() const
    {
        // Starts all zero, so a field not written below reads as 0 or as an empty string.
        QByteArray h(4096, '\0');
        std::memcpy(h.data(), "ARRI", 4);
        put(h, 4, 0x12345678);
        put(h, 12, version);
        put(h, 20, rawWidth), put(h, 24, rawHeight), put(h, 28, 1);
        put(h, 36, left), put(h, 40, top), put(h, 44, width), put(h, 48, height);
        put(h, 92, 5600);
        for (int c = 0; c < 3; ++c) {
            putFloat(h, 100 + 4 * c, wb[c]);
        }
        put(h, 116, asa), put(h, 120, black), put(h, 124, white);
        for (int i = 0; i < 12; ++i) {
            putFloat(h, 128 + 4 * i, matrix[i]);
        }
        put(h, 420, 24000), put(h, 432, 24000);
        // A model of eight or more characters fills the field and leaves no closing zero.
        std::memcpy(h.data() + 668, model.data(), std::min<std::size_t>(model.size(), 8));
        return h;
    }

    // The full raw mosaic packed: 32-bit little-endian words filled from the most significant bit,
    // 12 bits a sample, the samples of each column pair swapped.
    QByteArray frame() const
    {
        QByteArray data = header();
        std::vector<std::uint32_t> words;
        std::uint64_t buffer = 0;
        int bits = 0;
        // Rows are not padded: bits left over at the end of one row continue into the next.
        for (std::uint32_t y = 0; y < rawHeight; ++y) {
            for (std::uint32_t x = 0; x < rawWidth; ++x) {
                // Flipping the lowest bit stores column 1 before 0 and 3 before 2. A partner past
                // the row's end is stored as 0.
                const std::uint32_t column = x ^ 1u;
                buffer = (buffer << 12) | (column < rawWidth ? sample(int(column), int(y)) & 0xFFFu : 0u);
                bits += 12;
                // Three samples make 36 bits: the oldest 32 go out as a word and 4 stay for the
                // next one.
                if (bits >= 32) {
                    bits -= 32;
                    words.push_back(std::uint32_t(buffer >> bits));
                }
            }
        }
        // Left-aligns the last bits and fills up with zeros. The default frame has none, as 64 *
        // 40 * 12 bits are exactly 960 words.
        if (bits > 0) {
            words.push_back(std::uint32_t(buffer << (32 - bits)));
        }
        for (std::uint32_t w : words) {
            char b[4] = {char(w & 0xFF), char((w >> 8) & 0xFF), char((w >> 16) & 0xFF), char(w >> 24)};
            data.append(b, 4);
        }
        return data;
    }

    static void put(QByteArray& h, int offset, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            h[offset + i] = char((v >> (8 * i)) & 0xFF);
        }
    }
    static void putFloat(QByteArray& h, int offset, float f)
    {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        put(h, offset, v);
    }
};

// Returns standard output byte for byte, zeros included, so binary images survive. A pipe that
// cannot be opened gives an empty string, just like a silent command.
inline std::string kvariRun(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// command -v prints something only when the shell finds the name.
inline bool kvariHaveProgram(const char* name)
{
    return !kvariRun(std::string("command -v ") + name + " 2>/dev/null").empty();
}
