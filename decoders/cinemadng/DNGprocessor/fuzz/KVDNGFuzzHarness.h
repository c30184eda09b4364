#pragma once

#include <cstddef>
#include <cstdint>

// One input through the reader's per-frame path: the TIFF parser, the full tag read with the
// tag decoder, and the row locator configured from the same record. Refusals (thrown constant
// texts) are the expected outcome of bad input; anything else is a finding.
void kvdngFuzzOneInput(const uint8_t* data, size_t size);
