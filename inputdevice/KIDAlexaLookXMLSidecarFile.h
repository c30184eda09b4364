#pragma once

#include <QString>
#include <memory>

class KIDAlexaLookGradeProxy;

// An ALEXA look file beside the footage or chosen by the operator, as a grade of the grading
// model. The file is read by KXAlexaLookXMLFile, the one reader of the format.
class KIDAlexaLookXMLSidecarFile
{
public:
    KIDAlexaLookXMLSidecarFile() = default;

    // Reads the look at the path; false (and no grade) when the file cannot be read or parsed,
    // or holds no CDL ("SOPNode" with "Slope", "Offset" and "Power"), each logged.
    bool initWithPath(const QString& path);
    QString path() const { return mPath; }
    // The look as a new proxy: its CDL, saturation, printer lights and a 4096-value tone map
    // where the file has one; null when nothing could be read.
    std::shared_ptr<KIDAlexaLookGradeProxy> grade() const { return mGrade; }

private:
    QString mPath;
    std::shared_ptr<KIDAlexaLookGradeProxy> mGrade;
};
