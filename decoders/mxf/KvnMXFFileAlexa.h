#pragma once

#include "decoders/mxf/KvnMXFFile.h"

// An ALEXA MXF clip: read exactly as any MXF clip.
class KvnMXFFileAlexa : public KvnMXFFile
{
public:
    using KvnMXFFile::KvnMXFFile;
    QString className() const override { return QStringLiteral("KvnMXFFileAlexa"); }
};
