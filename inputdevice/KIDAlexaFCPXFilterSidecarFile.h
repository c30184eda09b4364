#pragma once

#include <QString>
#include <memory>

class KIDAlexaLookGradeProxy;
class KXGrade;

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

    // The look's effect template for a grade of the project: the ALEXA look effect with its
    // published parameters (IDs 10 to 24) holding the look's values. Null for a grade that is no
    // ALEXA look grade or has no proxy.
    static std::unique_ptr<KIDAlexaFCPXFilterSidecarFile> withGrade(const std::shared_ptr<KXGrade>& grade);
    // The user default of the look templates' folder: "$XDG_DATA_HOME/Motion Templates/Effects/
    // Xandorack Looks" while unset or empty, "~" expanded.
    static const QString lookTemplatesPathKey;
    static QString lookTemplatesPath();
    QString lookTemplateText(const QString& name) const;
    // "<look templates folder>/<name>/<name>.moef" (a safe template name), the folders created
    // when missing; false when the file exists and overwrite is off, or it cannot be written.
    bool writeAsTemplateWithName(const QString& name, bool overwrite) const;

private:
    bool writeTemplate(const QString& folder, const QString& name, bool overwrite, const QByteArray& text) const;
    std::shared_ptr<const KIDAlexaLookGradeProxy> mGrade;
};
