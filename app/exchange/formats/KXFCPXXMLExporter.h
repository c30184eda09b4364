#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class KDManagedObjectContext;
class KIDAlexaLookGradeProxy;

// The distinct clip grades of one document and their effects. Two grades are one when their
// proxies compare equal and their saturations are equal; a grade takes the first declared
// distinct grade equal to it, as a comparison against each in declaration order would. Grades
// are held by tone map, tone-map channel count and saturation, and among those ordered by their
// printer lights' red, so that a grade is compared only with those whose red lies within the
// proxies' tolerance, not with every distinct grade.
class KXFCPXGradeIdentity
{
public:
    // The effect of a distinct grade equal to proxy, 0 when there is none; comparisons counts the
    // proxy comparisons made (benchmarks).
    qint64 effectOf(const std::shared_ptr<const KIDAlexaLookGradeProxy>& proxy, qsizetype* comparisons = nullptr) const;
    // A new distinct grade with its effect.
    void add(const std::shared_ptr<const KIDAlexaLookGradeProxy>& proxy, qint64 effect);
    // The comparison of two grades.
    static bool sameGrade(const KIDAlexaLookGradeProxy& a, const KIDAlexaLookGradeProxy& b);

private:
    struct Entry
    {
        float red = 0;
        qint64 order = 0;
        std::shared_ptr<const KIDAlexaLookGradeProxy> proxy;
        qint64 effect = 0;
    };
    static QByteArray keyOf(const KIDAlexaLookGradeProxy& proxy);
    static float redOf(const KIDAlexaLookGradeProxy& proxy);

    QHash<QByteArray, QList<Entry>> mGroups; // each ordered by red
    qint64 mCount = 0;
};

// The effect options of the FCP X XML writers (true values); the other six keys are the jobs
// library's (KXGeneralFCPXXMLExporter.h).
inline const QString KXFCPXXMLExporterApplyLumbrel = QStringLiteral("applyLumbrel");
inline const QString KXFCPXXMLExporterApplyTavrel = QStringLiteral("applyTavrel");
inline const QString KXFCPXXMLExporterApplyDSLRLumbrel = QStringLiteral("applyDSLRLumbrel");
inline const QString KXFCPXXMLExporterApplySLumbrel = QStringLiteral("applySLumbrel");

// A Final Cut Pro X XML document for versions of one folder, each with one chosen media file:
// formats, effects, one asset and one compound-clip media per version among the resources, and a
// ref-clip per version among the event's items with its note, keywords, markers and ratings.
// LogC clips can get one clip-grade effect template per distinct grade (saturation included),
// written under the clip-grade templates folder with a safe, unique name. Every placeholder is
// filled in one pass and every text escaped. Holds no state between calls; main thread.
class KXFCPXXMLExporter : public KPObject
{
    KP_OBJECT(KXFCPXXMLExporter)

public:
    KXFCPXXMLExporter() = default;

    // The document, or nothing after logging why (lastErrorMessage()). Without options every
    // option is off.
    std::optional<QString> fcpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                                    const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                    const KPManagedObjectID& folderID,
                                                    const std::optional<QVariantMap>& options);
    QString lastErrorMessage() const { return mLastErrorMessage; }
    // The clip-grade template names of the last call, in order of declaration.
    QStringList clipGradeTemplateNames() const { return mTemplateNames; }

    // The context the records are read from; the model manager's main context unless set.
    void setManagedObjectContext(KDManagedObjectContext* context) { mContext = context; }
    // A template text in place of the resource (null: the resource).
    void setTemplateString(const QString& text) { mTemplateString = text; }
    // The clip-grade templates' folder (empty: the user default "fcpxClipGradeTemplatesPath").
    void setClipGradeTemplatesPath(const QString& path) { mTemplatesPath = path; }
    // Shows the one alert after failed template writes (title, text; its button "OK"); the
    // library itself has no interface, so without a handler the failure is only logged.
    using KXAlertHandler = std::function<void(const QString& title, const QString& text)>;
    void setAlertHandler(KXAlertHandler handler) { mAlertHandler = std::move(handler); }
    // That alert's title and its text after that many failed template writes.
    static QString clipGradesFailedTitle();
    static QString clipGradesFailedText(qsizetype failures);

protected:
    // The legacy layout: clips among the event's items, no media, no metadata.
    virtual bool legacyLayout() const { return false; }

private:
    void fail(const QString& message);

    KDManagedObjectContext* mContext = nullptr;
    QString mTemplateString;
    QString mTemplatesPath;
    KXAlertHandler mAlertHandler;
    QString mLastErrorMessage;
    QStringList mTemplateNames;
};

// The older layout: every version one clip directly among the event's items, its keywords,
// markers, ratings and filters inside it; the template "fcpxxmlexport_template_v1.xml".
class KXFCPXXMLExporterLegacy : public KXFCPXXMLExporter
{
    KP_OBJECT(KXFCPXXMLExporterLegacy)

public:
    KXFCPXXMLExporterLegacy() = default;

protected:
    bool legacyLayout() const override { return true; }
};
