#pragma once

#include <QString>
#include <memory>

class KIDAlexaLookGradeProxy;

// An ALEXA look grade written as a Final Cut Pro X effect template (a Motion effect file
// "<folder>/<name>/<name>.moef" holding the look's parameters). Template folders and look files
// take their names from one rule, so that a grade name never leads out of its folder.
class KIDAlexaFCPXFilterSidecarFile
{
public:
    explicit KIDAlexaFCPXFilterSidecarFile(std::shared_ptr<const KIDAlexaLookGradeProxy> grade);

    // The user default of the clip-grade templates' folder, and its registered value.
    static const QString clipGradeTemplatesPathKey;
    static const QString defaultClipGradeTemplatesPath;
    static void registerDefaults();
    // The folder of the user default with "~" expanded.
    static QString clipGradeTemplatesPath();

    // Printable ASCII only, "unnamed" for nothing left, "/", ":", "\" and blanks made "_".
    static QString safeName(const QString& name);
    // A safe name that can name a folder: leading dots made "_", at most 100 characters; a
    // trailing blank and number is kept.
    static QString safeTemplateName(const QString& name);
    // A look file name: the safe name cut at 25 characters, then ".xml".
    static QString alexaCompatibleLookFileNameFromString(const QString& name);

    // The effect template named after the grade (name: a safe template name; other names are
    // made safe first).
    QString templateText(const QString& name) const;
    // "<templates folder>/<name>/<name>.moef", the folders created when missing; false when the
    // file exists and overwrite is off, or it cannot be written.
    bool writeAsClipGradeTemplateWithName(const QString& name, bool overwrite) const;
    bool writeAsClipGradeTemplateWithName(const QString& name, bool overwrite, const QString& folder) const;

private:
    std::shared_ptr<const KIDAlexaLookGradeProxy> mGrade;
};
