#pragma once

#include <QString>
#include <memory>

class KXAlexaLookXMLFile;
class XBThreeWayGradeProxy;

// The writing side of an ALEXA look sidecar: a grade proxy put into a KXAlexaLookXMLFile, the one
// writer of the format. Any three-way proxy gives its CDL (offset, power and slope channels) and
// saturation; an ALEXA look proxy adds its printer lights and, when it holds one of 4,096 values,
// its tone map.
class KIDAlexaLookXMLSidecarFileWriter
{
public:
    explicit KIDAlexaLookXMLSidecarFileWriter(std::shared_ptr<const XBThreeWayGradeProxy> proxy);

    // The look file the proxy makes (an empty look without a proxy).
    std::shared_ptr<KXAlexaLookXMLFile> lookFile() const;
    // The look written to the path, atomically when asked; false when it cannot be written.
    bool writeToFile(const QString& path, bool atomically) const;

private:
    std::shared_ptr<const XBThreeWayGradeProxy> mProxy;
};
