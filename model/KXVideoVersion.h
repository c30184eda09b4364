#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVideoVersionProperties.h"

#include <QUrl>

class KPError;

// The import plug-in identifiers whose clips take a grade: ALEXA (a look, for log colour spaces)
// and the raw formats developed with a Tarnwick grade.
inline const QString KXAlexaImportPluginIdentifier = QStringLiteral("com.korvane.importPlugin.arri.alexa");
bool kxIsTarnwickGradeImportPluginIdentifier(const QString& identifier);

// The library entity "VideoVersion".
class KXVideoVersion : public KXVideoVersionProperties
{
    KP_OBJECT(KXVideoVersion)
public:
    // The owner when it is a clip.
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& clip);
    // The clip's values (nothing without a clip).
    QString fileFormat() const;
    std::optional<qint64> frameCount() const;
    QString name() const { return caption(); }
    // The URI of the permanent object identifier (obtained first for a new version).
    QUrl URIIdentifier();
    bool isOnline() const;
    bool selected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }

    // Paths to play: none for a sequence (movieFilePath) or a movie (filePathForSequenceIndex,
    // which logs the misuse).
    QString movieFilePath() const;
    QString filePathForMovie() const { return movieFilePath(); }
    QString filePathForSequenceIndex(quint64 index) const;
    // The range's timecode of the frame; "#n" numbered from 1 without a range.
    QString timecodeForFrameIndex(quint64 index) const;
    // The range's index of the text; the text's integer without a range.
    qint64 frameIndexForTimecode(const QString& timecode) const;

    // The version's own grade, else its clip's.
    KXGradeRef grade() const;
    bool isGraded() const;
    // ALEXA versions that are not the original, of a clip in a log colour space (1 or 2), and
    // versions of the raw formats; no other (ARRIRAW included: nothing here develops it).
    // Reads only the version and its clip.
    bool isGradeable() const override;
    QString binTypeImageName() const override;
    // A camera-roll version carries no grade of its own: "KXErrorDomain" code 11. Callable
    // validation of the key "grade"; not attached to versionGrade or the save.
    bool validateGrade(const KXGradeRef& grade, KPError* error) const;

    // In and out points (-1: not set) as timecodes of the clip's range; "" when not set or
    // without range.
    QString inPointTC() const;
    QString outPointTC() const;
    qint64 inOutDuration() const;
    // XMExtensions.
    qint64 frameCountByRestrictingToInOutPoints(bool restrict) const;
    double durationInSecondsRespectingInOutPoints() const;
    QString durationStringIncludingInOutPointDuration() const;
    QString clipStartOrVersionInPointTC() const;
    QString clipEndOrVersionOutPointTC() const;
    // Fractions of the clip: 0 and 1 when not set, and for a clip of at most one frame.
    float inPointInPercent() const;
    float outPointInPercent() const;

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    QString pointTC(std::optional<qint64> point) const;
    bool mSelected = false;
};
