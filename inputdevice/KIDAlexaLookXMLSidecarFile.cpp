/*
 * Turns a look file into a grade proxy: the shared reader parses the path, the three CDL triples
 * are checked, and the values go into a proxy built locally. The member grade is cleared first and
 * set last, so after a failed read the object holds the new path and no stale grade.
 */
#include "inputdevice/KIDAlexaLookXMLSidecarFile.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"
#include "utilities/colour/KUTriple.h"

namespace {
const QString kidSidecarLogModule = QStringLiteral("KorvaneInputDevice");
} // namespace

bool KIDAlexaLookXMLSidecarFile::initWithPath(const QString& path)
{
    mPath = path;
    mGrade = nullptr;
    const std::shared_ptr<KXAlexaLookXMLFile> look = path.isEmpty() ? nullptr : KXAlexaLookXMLFile::lookWithPath(path);
    if (!look) {
        KU_LOG(0, "error", kidSidecarLogModule, kpFormat("Could not read the ALEXA look file %@", path));
        return false;
    }
    if (!look->slope() || !look->offset() || !look->power()) {
        KU_LOG(0, "error", kidSidecarLogModule, kpFormat("The file %@ holds no ALEXA look (no CDL values)", path));
        return false;
    }
    auto grade = std::make_shared<KIDAlexaLookGradeProxy>();
    grade->setSlope(look->slope());
    grade->setOffset(look->offset());
    grade->setPower(look->power());
    grade->setSaturation(look->saturation());
    if (look->printerLights())
        grade->setPrinterLights(look->printerLights());
    // A tone map is taken over only as one channel of exactly 4096 16-bit values, 8192 bytes in
    // all. With any other shape the proxy's tone map is left unset and the read still succeeds.
    if (look->toneMapChannelCount() == 1 &&
        look->toneMapData().size() == qsizetype(sizeof(quint16)) * KXAlexaLookXMLFile::kToneMapValueCount) {
        grade->setToneMapData(look->toneMapData());
        grade->setToneMapChannelCount(1);
    }
    mGrade = std::move(grade);
    return true;
}
