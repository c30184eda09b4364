/*
 * Both entry points end in readTags, which parses the TIFF structure, reads the tags into a local
 * record, runs the tag decoder on it and then hands it to the caller. getParams first loads the
 * look file through a loader of its own, while getParamsForImageData takes bytes already in
 * memory. A non-zero status from loading, parsing or reading is logged and returned at once.
 */
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"

#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_DecodeDNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"

int32_t cd_getDNGParams::readTags(const char* bytes, unsigned long long length, bool verbose, cd_DNGTags& tags)
{
    cd_parseTiff tiffReader;
    int32_t status = tiffReader.configure(bytes, length);
    if (status != 0) {
        cd_diagnosticLine() << "error reading tiff, tiffReader.configure returns " << status;
        return status;
    }
    cd_DNGTags dngTags;
    status = dngTags.readAllTags(tiffReader, verbose);
    if (status != 0) {
        cd_diagnosticLine() << "error reading tags, dngTags.readAllTags returns " << status;
        return status;
    }
    cd_DecodeDNGTags decoder;
    // Must precede the copy below, or the decoder's derived fields would not reach the caller.
    decoder.configure(dngTags, verbose);
    tags = dngTags;
    return 0;
}

int32_t cd_getDNGParams::getParams(cd_CommandLineOptions& options, cd_DNGTags& tags)
{
    cd_imageLoader ibuf;
    // The loader joins folder and name without a separator, so the whole path goes in as the
    // folder.
    ibuf.configure(options.LookFilename, {std::string()});
    int32_t status = ibuf.getImageObject(0);
    if (status != 0) {
        cd_diagnosticLine() << "error loading look image, ibuf.getImageObject returns " << status;
        return status;
    }
    return readTags(ibuf.currentImage, ibuf.currentImageSize, options.VerboseMode, tags);
}

int32_t cd_getDNGParams::getParamsForImageData(const unsigned char* bytes, long length, cd_DNGTags& tags)
{
    // A negative length is no buffer size: the parser refuses it as too small.
    unsigned long long size = length < 0 ? 0 : (unsigned long long)(length);
    return readTags(reinterpret_cast<const char*>(bytes), size, false, tags);
}
