#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXVideoClipProperties.h"

#include <vector>

class XBHeaderInfo;

// Posted (object: the clip) on the changing thread when an observed key of one of the clip's
// cue points changes.
inline const QString KXVideoClipCuePointPropertyChangedNotification =
    QStringLiteral("KXVideoClipCuePointPropertyChangedNotification");

// The library entity "VideoClip".
class KXVideoClip : public KXVideoClipProperties
{
    KP_OBJECT(KXVideoClip)
public:
    QList<KXCuePointRef> cuePoints() const;
    void setCuePoints(const QList<KXCuePointRef>& values);
    void addCuePointsObject(const KXCuePointRef& value);
    void removeCuePointsObject(const KXCuePointRef& value);
    void addCuePoints(const QList<KXCuePointRef>& values);
    void removeCuePoints(const QList<KXCuePointRef>& values);

    // versions under a second name; observers of videoVersions hear changes of versions.
    QList<KXVersionRef> videoVersions() const { return versions(); }
    void setVideoVersions(const QList<KXVersionRef>& values) { setVersions(values); }
    void addVideoVersionsObject(const KXVersionRef& value) { addVersionsObject(value); }
    void removeVideoVersionsObject(const KXVersionRef& value) { removeVersionsObject(value); }
    void addVideoVersions(const QList<KXVersionRef>& values) { addVersions(values); }
    void removeVideoVersions(const QList<KXVersionRef>& values) { removeVersions(values); }
    // The clip's only version; null with none or more than one.
    KXVersionRef firstVideoVersion() const;
    QString reelName() const;
    KXMetadataRef headerMetadata() const { return metadata(); }
    // The first video resource, in set order, that is online and present.
    KXVideoResourceRef fastestOnlineVideoResource() const;
    bool isFlag() const;
    // The ASCII form of the name with whitespace replaced by "_".
    QString condensedName() const;
    // "user:group" of the playable file (its first frame for a sequence); "" without one.
    QString ownerGroupString() const;
    // That file's modification time; null without one.
    QDateTime fileModifyDate() const;
    KXSearchablePropertyRef searchablePropertyForKey(const QString& key) const;
    QVariant searchablePropertyValueForKey(const QString& key) const;
    // False (nothing created) when the clip has no property of that key.
    bool setSearchablePropertyValueForKey(const QVariant& value, const QString& key);

    // KXCuePoint: the clip observes the keys of its cue points and posts
    // KXVideoClipCuePointPropertyChangedNotification. It keeps the observations in step with
    // its cuePoints (its own set mutations: accessors, inverse upkeep, merges, undo) and drops
    // them when a cue point is deleted or faulted and when the clip turns into a fault.
    static const QStringList& cuePointKeysForObservation();
    void startObservingCuePoint(const KXCuePointRef& cuePoint);
    void stopObservingCuePoint(KXCuePoint* cuePoint);
    // A cue point of this clip was loaded: observed at once, or when a faulted clip is loaded.
    // Loading a clip therefore reads no cue points from the store.
    void cuePointDidWake(const KXCuePointRef& cuePoint);
    qsizetype numberOfObservedCuePoints() const;
    QString countCuePoints() const;
    QString cuePointsSummary() const;

    // XMTransfer: the technical values of the header, each as it comes (none included).
    void transferInformationFromHeaderInfo(const XBHeaderInfo& info);

    // Display values (XMExtension). The resolution texts are built on first read and kept until
    // the object turns into a fault.
    static QStringList sourceColorSpaces();
    QString shortResolutionString() const;
    QString resolutionString() const;
    QString wideResolutionString() const;
    void setShortResolutionString(const QString& text) { mShortResolutionString = text; }
    void setResolutionString(const QString& text) { mResolutionString = text; }
    void setWideResolutionString(const QString& text) { mWideResolutionString = text; }
    QString shortFpsString() const;
    QString shortSensorFpsString() const;
    bool fpsNtsc() const;
    qint64 roundedFps() const;
    QString roundedDurationString() const;
    QString whitepointKelvinString() const;
    QString fStopString() const;
    QString colorSpaceString() const;
    std::optional<float> shutterMs() const;
    QString shutterMsString() const;
    QString shutterString() const;
    std::optional<float> shutterDegree() const;
    QString shutterDegreeString() const;
    QString shutterLongString() const;
    // The rate text of the browser: "" above 9999 or below 0, "%.2f" in the fractional bands,
    // else the rounded rate.
    static QString rateText(double rate);

    void initialize() override;
    void willTurnIntoFault() override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    void syncCuePointObservations();
    void stopObservingAllCuePoints();
    bool isObservingCuePoint(const KXCuePoint* cuePoint) const;

    mutable QString mShortResolutionString;
    mutable QString mResolutionString;
    mutable QString mWideResolutionString;
    struct ObservedCuePoint
    {
        KXCuePoint* raw;
        std::weak_ptr<KXCuePoint> weak;
    };
    std::vector<ObservedCuePoint> mObservedCuePoints;
    // Cue points in memory to observe when the clip is loaded again (no registrations held).
    std::vector<std::weak_ptr<KXCuePoint>> mPendingCuePoints;
    bool mObservesOwnCuePoints = false;
};
