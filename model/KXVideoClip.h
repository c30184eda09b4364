#pragma once

#include "model/KXResourceOwner.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <vector>

class XBHeaderInfo;

// Posted (object: the clip) on the changing thread when an observed key of one of the clip's
// cue points changes.
inline const QString KXVideoClipCuePointPropertyChangedNotification =
    QStringLiteral("KXVideoClipCuePointPropertyChangedNotification");

// The library entity "VideoClip".
class KXVideoClip : public KXResourceOwner
{
    KP_OBJECT(KXVideoClip)
public:
    QString identifier() const;
    void setIdentifier(const QString& value);
    QString codec() const;
    void setCodec(const QString& value);
    std::optional<qint64> colorSpace() const;
    void setColorSpace(std::optional<qint64> value);
    std::optional<qint64> pixelWidth() const;
    void setPixelWidth(std::optional<qint64> value);
    std::optional<qint64> pixelHeight() const;
    void setPixelHeight(std::optional<qint64> value);
    std::optional<qint64> duration() const;
    void setDuration(std::optional<qint64> value);
    std::optional<double> fps() const;
    void setFps(std::optional<double> value);
    std::optional<qint64> clipStartFrame() const;
    void setClipStartFrame(std::optional<qint64> value);
    QString scene() const;
    void setScene(const QString& value);
    QString shot() const;
    void setShot(const QString& value);
    QString take() const;
    void setTake(const QString& value);
    QString camera() const;
    void setCamera(const QString& value);
    QString lens() const;
    void setLens(const QString& value);
    QString filter() const;
    void setFilter(const QString& value);
    QString lookName() const;
    void setLookName(const QString& value);
    std::optional<bool> lookEnabled() const;
    void setLookEnabled(std::optional<bool> value);
    std::optional<double> asa() const;
    void setAsa(std::optional<double> value);
    std::optional<double> exposure() const;
    void setExposure(std::optional<double> value);
    std::optional<double> whitepointKelvin() const;
    void setWhitepointKelvin(std::optional<double> value);
    std::optional<double> whitepointCCShift() const;
    void setWhitepointCCShift(std::optional<double> value);
    std::optional<double> fStop() const;
    void setFStop(std::optional<double> value);
    std::optional<double> shutter() const;
    void setShutter(std::optional<double> value);
    std::optional<double> sensorFps() const;
    void setSensorFps(std::optional<double> value);
    QDateTime shootingDate() const;
    void setShootingDate(const QDateTime& value);
    std::optional<qint64> rawPixelWidth() const;
    void setRawPixelWidth(std::optional<qint64> value);
    std::optional<qint64> rawPixelHeight() const;
    void setRawPixelHeight(std::optional<qint64> value);
    std::optional<qint64> rawCropOriginX() const;
    void setRawCropOriginX(std::optional<qint64> value);
    std::optional<qint64> rawCropOriginY() const;
    void setRawCropOriginY(std::optional<qint64> value);
    std::optional<qint64> keyFrameInterval() const;
    void setKeyFrameInterval(std::optional<qint64> value);
    QString importPluginIdentifier() const;
    void setImportPluginIdentifier(const QString& value);
    QList<KXCuePointRef> cuePoints() const;
    void setCuePoints(const QList<KXCuePointRef>& values);
    void addCuePointsObject(const KXCuePointRef& value);
    void removeCuePointsObject(const KXCuePointRef& value);
    void addCuePoints(const QList<KXCuePointRef>& values);
    void removeCuePoints(const QList<KXCuePointRef>& values);
    KXTimecodeRangeRef timecodeRange() const;
    void setTimecodeRange(const KXTimecodeRangeRef& value);
    KXGradeRef grade() const;
    void setGrade(const KXGradeRef& value);
    QList<KXSearchablePropertyRef> searchableProperties() const;
    void setSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void addSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void removeSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void addSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void removeSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    QList<KXSidecarRef> sidecars() const;
    void setSidecars(const QList<KXSidecarRef>& values);
    void addSidecarsObject(const KXSidecarRef& value);
    void removeSidecarsObject(const KXSidecarRef& value);
    void addSidecars(const QList<KXSidecarRef>& values);
    void removeSidecars(const QList<KXSidecarRef>& values);
    KXCameraInfoRef cameraInfo() const;
    void setCameraInfo(const KXCameraInfoRef& value);
    KXProductionInfoRef productionInfo() const;
    void setProductionInfo(const KXProductionInfoRef& value);
    KXWorkflowInfoRef workflowInfo() const;
    void setWorkflowInfo(const KXWorkflowInfoRef& value);
    KXProcessingInfoRef processingInfo() const;
    void setProcessingInfo(const KXProcessingInfoRef& value);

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
