/*
 * Keeps one table that ties a class name and a reading extension to a function making that
 * format's object. Both lookups scan the table in order and return a pointer into it, or null.
 * Loading a path goes from its suffix to a reader, then to a new object that parses the file.
 */
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"

#include "grading/model/formats/lut/KGFilmlightCubeLUT.h"
#include "grading/model/formats/lut/KGHDLinkCubeLUT.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/formats/lut/KGLustreLutLUT.h"
#include "grading/model/formats/lut/KGNucodaCMSLUT.h"
#include "grading/model/formats/lut/KGResolveDatLUT.h"
#include "grading/model/formats/lut/KGScratch3dlLUT.h"
#include "grading/model/formats/lut/KGVZT3DMeshLUT.h"

#include <QFileInfo>

namespace {

// Gives each format a plain function with the same signature, which the table can hold as a
// pointer.
template <typename Format> std::shared_ptr<KG3DLUT> lutFormatMake()
{
    return std::make_shared<Format>();
}

} // namespace

const QList<KGLUTFormat>& KGLUTFormatRegistry::formats()
{
    // Built once on first use and never changed, so pointers handed out by the lookups stay valid.
    static const QList<KGLUTFormat> all = {
        {QStringLiteral("KGIridasCubeLUT"), QStringLiteral("cube"), true, lutFormatMake<KGIridasCubeLUT>},
        {QStringLiteral("KGScratch3dlLUT"), QStringLiteral("3dl"), true, lutFormatMake<KGScratch3dlLUT>},
        {QStringLiteral("KGFilmlightCubeLUT"), QString(), true, lutFormatMake<KGFilmlightCubeLUT>},
        {QStringLiteral("KGHDLinkCubeLUT"), QString(), true, lutFormatMake<KGHDLinkCubeLUT>},
        {QStringLiteral("KGLustreLutLUT"), QString(), true, lutFormatMake<KGLustreLutLUT>},
        {QStringLiteral("KGResolveDatLUT"), QString(), true, lutFormatMake<KGResolveDatLUT>},
        {QStringLiteral("KGNucodaCMSLUT"), QString(), true, lutFormatMake<KGNucodaCMSLUT>},
        {QStringLiteral("KGVZT3DMeshLUT"), QString(), true, lutFormatMake<KGVZT3DMeshLUT>},
    };
    return all;
}

const KGLUTFormat* KGLUTFormatRegistry::readerForExtension(const QString& extension)
{
    // Write-only formats have no extension, so without this test a path without a suffix would
    // match the first of them.
    if (extension.isEmpty())
        return nullptr;
    for (const KGLUTFormat& format : formats())
        if (format.extension == extension)
            return &format;
    return nullptr;
}

const KGLUTFormat* KGLUTFormatRegistry::formatNamed(const QString& className)
{
    for (const KGLUTFormat& format : formats())
        if (format.className == className)
            return &format;
    return nullptr;
}

std::shared_ptr<KG3DLUT> KGLUTFormatRegistry::lutWithContentsOfPath(const QString& path)
{
    // suffix() takes what follows the last dot, so "a.b.cube" gives "cube"; "CUBE" finds no
    // reader.
    const KGLUTFormat* reader = readerForExtension(QFileInfo(path).suffix());
    if (!reader)
        return nullptr;
    auto lut = reader->create();
    return lut->initWithPath(path) ? lut : nullptr;
}
