/*
 * Runs one byte buffer through parsing, tag reading, decoding and row location, then reads from
 * the rows found. Diagnostics are silenced meanwhile, and the earlier sink is put back afterwards.
 */
#include "decoders/cinemadng/DNGprocessor/fuzz/KVDNGFuzzHarness.h"

#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"

#include <string>

namespace {

void silentSink(const std::string&) {}

}

void kvdngFuzzOneInput(const uint8_t* data, size_t size)
{
    cd_diagnosticSink previous = cd_setDiagnosticSink(silentSink);
    const char* bytes = reinterpret_cast<const char*>(data);
    try {
        cd_parseTiff parser;
        parser.configure(bytes, size);
        cd_DNGTags tags;
        tags.readAllTags(parser, false);
        tags.debugPrintTags();
        // The decoder has its own try block so that its refusal does not end the run. The row
        // locator works from the tags and is still exercised.
        try {
            cd_DecodeDNGTags decoder;
            decoder.configure(tags, false);
        } catch (const char*) {
        }
        cd_locateRows locator;
        locator.configure(tags);
        cd_ScanLineAccess rows;
        DynamicMetadata metadata;
        locator.locateRows(bytes, size, rows, metadata);
        // Every row pointer lies inside the buffer with a whole row after it.
        for (uint32_t r = 0; r < rows.imageHeight; ++r) {
            // The volatile target keeps the compiler from dropping the read, so a memory checker
            // can notice a bad row pointer.
            volatile char first = *rows.getRow(r);
            (void)first;
        }
    } catch (const char*) {
    }
    cd_setDiagnosticSink(previous);
}
