/*
 * Copies a grade proxy into a new look file object and lets that object do the writing. lookFile()
 * builds afresh on each call, so writeToFile() writes the values the proxy holds at that moment.
 */
#include "inputdevice/KIDAlexaLookXMLSidecarFileWriter.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "utilities/colour/KUTriple.h"

KIDAlexaLookXMLSidecarFileWriter::KIDAlexaLookXMLSidecarFileWriter(std::shared_ptr<const XBThreeWayGradeProxy> proxy)
    : mProxy(std::move(proxy))
{
}

std::shared_ptr<KXAlexaLookXMLFile> KIDAlexaLookXMLSidecarFileWriter::lookFile() const
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    look->init();
    if (!mProxy)
        return look;
    // The proxy's channels run offset, power, slope, not the usual CDL order of slope, offset,
    // power. All three are colour triples, so a swapped pair would still compile and write a wrong
    // look.
    look->setOffset(mProxy->firstChannelRGB());
    look->setPower(mProxy->secondChannelRGB());
    look->setSlope(mProxy->thirdChannelRGB());
    look->setSaturation(mProxy->saturation());
    if (const auto* alexa = dynamic_cast<const KIDAlexaLookGradeProxy*>(mProxy.get())) {
        look->setPrinterLights(alexa->printerLights());
        const QByteArray toneMap = alexa->toneMapData();
        // A tone map of another length is no tone map the camera can load: the look goes without.
        if (toneMap.size() == qsizetype(KXAlexaLookXMLFile::kToneMapValueCount * sizeof(quint16))) {
            look->setToneMapData(toneMap);
            look->setToneMapChannelCount(1);
        }
    }
    return look;
}

bool KIDAlexaLookXMLSidecarFileWriter::writeToFile(const QString& path, bool atomically) const
{
    return lookFile()->writeToFile(path, atomically);
}
