#pragma once

// One field of a fixed binary header: its byte offset from the start of the file and its width
// in bytes. Each format names its fields once, in a layout header of its own
// (XBDPXHeaderLayout.h, XBARIHeaderLayout.h), and its reader reads them by name.
struct XBHeaderField
{
    int offset;
    int width;

    constexpr int end() const { return offset + width; }
    // The field of the same width count fields further on (records of equal size in a row).
    constexpr XBHeaderField next(int count = 1) const { return {offset + count * width, width}; }
};
