// The ALEXA look core's render of a 1920 × 1080 float frame against the bare look filter set to
// the same values and rendered through the same context; reading a look file with a 4096-value
// tone map against libxml2's SAX parse of the same bytes with no handlers. Exits 1 when a goal
// is over.

#include "bench/KorvaneBenchGoal.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "plugins/fxplug/KVXAlexaTavrelCore.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#include <QByteArray>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libxml/parser.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEBWidth = 1920, kEBHeight = 1080;

// Builds the look both goals use. The render goal reads saturation and tone map from it but
// repeats the lights, slope, offset and power as literals, so a change to those four must be made
// in both places.
std::shared_ptr<KXAlexaLookXMLFile> ebLook()
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    look->init();
    look->setSaturation(0.85f);
    look->setPrinterLights(KURGBTriple::tripleWithRed(0.1f, 0.0f, -0.05f));
    look->setSlope(KURGBTriple::tripleWithRed(1.2f, 1.0f, 0.9f));
    look->setOffset(KURGBTriple::tripleWithRed(0.02f, 0.0f, -0.01f));
    look->setPower(KURGBTriple::tripleWithRed(0.9f, 1.0f, 1.1f));
    QByteArray data;
    // Fills a rising curve of 4096 16-bit values, 8192 bytes in the machine's own byte order. The
    // ends stay fixed, 0 to 0 and 4095 to 4095, and the middle is lifted: index 2048 gives 2702.
    for (int i = 0; i < 4096; ++i) {
        const quint16 v = quint16(std::lround(4095.0 * std::pow(i / 4095.0, 0.6)));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    look->setToneMapData(data);
    look->setToneMapChannelCount(1);
    return look;
}

bool ebRenderGoal()
{
    // Four floats a pixel, so a row is 1920 * 16 = 30720 bytes, the stride passed with the bitmap
    // and with each render.
    std::vector<float> frame(std::size_t(kEBWidth) * kEBHeight * 4);
    for (int y = 0; y < kEBHeight; ++y)
        for (int x = 0; x < kEBWidth; ++x) {
            // Red rises along x and green along y, both from 0 to just under 1; blue is their mean
            // and alpha is 1. The pixels therefore cover many colours, not one flat value.
            float* p = &frame[(std::size_t(y) * kEBWidth + x) * 4];
            p[0] = float(x) / kEBWidth, p[1] = float(y) / kEBHeight, p[2] = 0.5f * (p[0] + p[1]), p[3] = 1.0f;
        }
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size() * sizeof(float)));
    const auto input = KPImage::imageWithBitmap(bytes, kEBWidth, kEBHeight, kEBWidth * 16, KPPixelFormat::RGBAf);

    KVXAlexaTavrelCore core;
    const auto look = ebLook();
    KVXAlexaTavrelCore::Values values = KVXAlexaTavrelCore::defaultValues();
    // Parameter identifiers run in blocks: 10 is saturation, 11 to 13 the printer lights, 14 to 16
    // slope, 17 to 19 offset and 20 to 22 power, with k choosing the channel.
    values.setFloatValue(10, look->saturation());
    for (int k = 0; k < 3; ++k) {
        const float lights[3] = {0.1f, 0.0f, -0.05f}, slope[3] = {1.2f, 1.0f, 0.9f}, offset[3] = {0.02f, 0.0f, -0.01f},
                    power[3] = {0.9f, 1.0f, 1.1f};
        values.setFloatValue(11 + k, lights[k]);
        values.setFloatValue(14 + k, slope[k]);
        values.setFloatValue(17 + k, offset[k]);
        values.setFloatValue(20 + k, power[k]);
    }
    values.toneMapData = look->toneMapData();
    core.setValues(values);

    const auto filter = KUFilterFactory::filterWithName(QStringLiteral("KorvaneAlexaFennick"));
    // Without the filter there is nothing to compare, so the goal counts as missed and the program
    // exits with 1.
    if (!core.hasFilter() || !filter) {
        std::printf("ERROR: the look filter unit does not load\n");
        return false;
    }
    // The core's own table maps each identifier to its filter key, so the bare filter receives the
    // values the core was given. Only float sliders go this way; the tone map and the input image
    // are set separately below.
    for (const KVXEffectParameter& p : KVXAlexaTavrelCore::parameterTable())
        if (p.kind == KVXEffectParameter::Kind::FloatSlider)
            filter->setValueForKey(double(values.floatValue(p.identifier)), p.filterKey);
    filter->setValueForKey(kpObjectValue(KVXAlexaTavrelCore::toneMapLutImageFromData(values.toneMapData)),
                           QStringLiteral("inputToneMapLUTImage"));
    filter->setValueForKey(kpObjectValue(input), kKPFilterInputImageKey);

    std::vector<float> out(frame.size());
    // Both renders share this context, the rectangle and the output buffer, which leaves the way
    // the image is produced as the difference between them.
    const KPImageContext context;
    const KPRect rect(0, 0, kEBWidth, kEBHeight);
    // Asking for the output image is inside the timed call, just as renderFrame is in the next
    // one, so both figures include building the image as well as rendering it.
    const double bare = korvaneBenchFastest(
        7, [&] { context.render(*filter->outputImage(), rect, out.data(), kEBWidth * 16, KPPixelFormat::RGBAf); });
    const double cored = korvaneBenchFastest(
        7, [&] { context.render(*core.renderFrame(input), rect, out.data(), kEBWidth * 16, KPPixelFormat::RGBAf); });
    std::printf("ALEXA look core renderFrame 1920x1080: %.2f ms, bare filter %.2f ms\n", cored * 1e3, bare * 1e3);
    // With a bare render of 10 ms, the core may take up to 11 ms.
    return korvaneBenchGoal("ALEXA look core renderFrame vs bare filter", cored / bare, "<=", 1.1, "x");
}

bool ebReadGoal()
{
    // The file's bytes are made once in memory, so no disk access enters the timings.
    const QByteArray bytes = ebLook()->fileData();
    // The reader's "DEBUG: " line per file goes to a scratch descriptor, not the console.
    const int saved = kpStandardErrorDescriptor();
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    kpSetStandardErrorDescriptor(sink);
    xmlSAXHandler none;
    // With every callback null, libxml2 still parses the text but reports nothing, which gives the
    // lowest baseline.
    std::memset(&none, 0, sizeof none);
    const double bare = korvaneBenchFastest(200, [&] {
        // A push context serves a single document, so each repeat creates and frees its own, and
        // that cost is part of the baseline.
        xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&none, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(context, XML_PARSE_NONET);
        // Feeds the text in pieces of 64 KiB, the last one shorter: 100,000 bytes would go in as
        // 65,536 and 34,464.
        for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024)
            xmlParseChunk(context, bytes.constData() + at, int(std::min<qsizetype>(64 * 1024, bytes.size() - at)), 0);
        // The empty chunk with the terminate flag tells libxml2 that the document has ended.
        xmlParseChunk(context, nullptr, 0, 1);
        xmlFreeParserCtxt(context);
    });
    // Printed, not a goal: the same parse with handlers that do nothing, libxml2's own share.
    xmlSAXHandler empty;
    std::memset(&empty, 0, sizeof empty);
    // libxml2 calls the namespace-aware element handlers only when this field holds the SAX2 magic
    // value.
    empty.initialized = XML_SAX2_MAGIC;
    empty.characters = [](void*, const xmlChar*, int) {};
    empty.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                              const xmlChar**) {};
    empty.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    const double handled = korvaneBenchFastest(200, [&] {
        xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&empty, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(context, XML_PARSE_NONET);
        for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024)
            xmlParseChunk(context, bytes.constData() + at, int(std::min<qsizetype>(64 * 1024, bytes.size() - at)), 0);
        xmlParseChunk(context, nullptr, 0, 1);
        xmlFreeParserCtxt(context);
    });
    bool read = true;
    // The look is read before the old flag is tested, so a failed repeat does not shorten later
    // ones, and read stays true only if every repeat succeeded.
    const double ours = korvaneBenchFastest(200, [&] { read = KXAlexaLookXMLFile::lookWithData(bytes) && read; });
    // The old descriptor is put back before the sink is closed, so logging is not left pointing at
    // a closed one.
    kpSetStandardErrorDescriptor(saved);
    ::close(sink);
    std::printf("look file of %lld bytes: read %.1f us, libxml2 SAX without handlers %.1f us, with empty handlers %.1f us\n",
                static_cast<long long>(bytes.size()), ours * 1e6, bare * 1e6, handled * 1e6);
    if (!read)
        std::printf("ERROR: the look did not read\n");
    // The goal is evaluated first, so its line is printed even when the look did not read.
    return korvaneBenchGoal("look file read vs libxml2 SAX parse", ours / bare, "<=", 2.0, "x") && read;
}

} // namespace

int main()
{
    // The read goal is called before ok is tested, so it runs and prints even after the render
    // goal has failed.
    bool ok = ebRenderGoal();
    ok = ebReadGoal() && ok;
    return ok ? 0 : 1;
}
