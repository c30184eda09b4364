#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class KDManagedObjectContext;
class KXIrcpTemplate;

// A shot's grading part of an IRCP project: the template "ircpexport_grading_template.txt" with
// the media file's name and the LUT file's name put in (both escaped for XML).
class KXIRCPGradingProducer
{
public:
    // Nothing, after logging "Can't init KXIRCPGradingProducer", when the template cannot be read.
    static std::optional<KXIRCPGradingProducer> create();
    explicit KXIRCPGradingProducer(const QString& xmlTemplate) : mTemplate(xmlTemplate) {}

    QString xmlTemplate() const { return mTemplate; }
    QString gradingSectionWithFileName(const QString& fileName, const QString& lutName) const;

private:
    QString mTemplate;
    mutable std::shared_ptr<const KXIrcpTemplate> mCompiled;
};

// An IRCP project for the SpeedGrade and FrameCycler grading and playback applications: the
// versions of one folder laid end to end as shots, each naming its chosen media file and, by the
// options, the 3D LUT that develops ALEXA LogC or Cinestyle footage or applies the clip's look.
// The template "ircpexport_template_v4.ircp" is split at its one shot element; every placeholder
// is filled in one pass and every value is escaped for XML. Main thread.
class KXIRCPExporter : public KPObject
{
    KP_OBJECT(KXIRCPExporter)

public:
    static inline const QString lumbrelLUTName = QStringLiteral("AlexaV3_K1S1_LogC2Video_Rec709_EE.cube");
    static inline const QString cinestyleLUTName = QStringLiteral("CineStyle_Rec709.cube");

    KXIRCPExporter() = default;

    // Options: "includeLumbrel", "includeCinestyle", "includeAlexaLooks" (booleans). The project,
    // or nothing after logging why (lastErrorMessage()).
    std::optional<QString> ircpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                                     const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                     const KPManagedObjectID& folderID, const QVariantMap& options);
    QString lastErrorMessage() const { return mLastErrorMessage; }

    void setManagedObjectContext(KDManagedObjectContext* context) { mContext = context; }
    // Template texts in place of the resources (null: the resource).
    void setTemplateString(const QString& text) { mTemplateString = text; }
    void setGradingTemplateString(const QString& text) { mGradingTemplateString = text; }

    // The text with every occurrence of the placeholder replaced by the value (empty when absent).
    static QString saveReplace(const QString& placeholder, const std::optional<QString>& value, const QString& text);
    // Every run of "#" made one "#", a trailing run removed.
    static QString shortenHashes(const QString& text);
    // The name a look's files go by: ASCII, blanks, tabs and line breaks made "_", and "/", "\",
    // ":" and NUL made "_" too, so that camera metadata never names a path. "My Look" gives
    // "My_Look"; the LUT is that name followed by ".cube".
    static QString lookFileBaseName(const QString& lookName);

private:
    void fail(const QString& message);

    KDManagedObjectContext* mContext = nullptr;
    QString mTemplateString;
    QString mGradingTemplateString;
    QString mLastErrorMessage;
};
