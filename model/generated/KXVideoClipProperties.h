/*
 * Gives typed access to the values and related objects of one clip, as a layer over
 * KXResourceOwner that declares no data members of its own. Text and dates travel as QString and
 * QDateTime, while numbers and flags travel as std::optional, so a missing value stays distinct
 * from 0 or false. A single related object has one getter and one setter. The two list relations
 * also have calls that add or remove one object or several, so a small change does not need the
 * whole list.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXResourceOwner.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "VideoClip".
class KXVideoClipProperties : public KXResourceOwner
{
public:
    QString identifier() const;
    void setIdentifier(const QString& value);
    QString codec() const;
    void setCodec(const QString& value);
    // An empty optional is unequal to 0 and compares less than any number, so check has_value() or
    // choose a fallback with value_or() before comparing.
    std::optional<qint64> colorSpace() const;
    void setColorSpace(std::optional<qint64> value);
    std::optional<qint64> pixelWidth() const;
    void setPixelWidth(std::optional<qint64> value);
    std::optional<qint64> pixelHeight() const;
    void setPixelHeight(std::optional<qint64> value);
    std::optional<qint64> duration() const;
    // A floating-point argument converts to qint64 implicitly and loses its fraction: 2.9 arrives
    // as 2.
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
    // There are three states here. Testing the returned optional directly asks only whether a
    // value exists, so an optional holding false still tests as true.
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
    // QDateTime has an invalid state of its own, so absence can be expressed without an optional;
    // check isValid() before using the result.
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
    KXTimecodeRangeRef timecodeRange() const;
    void setTimecodeRange(const KXTimecodeRangeRef& value);
    KXGradeRef grade() const;
    void setGrade(const KXGradeRef& value);
    QList<KXSearchablePropertyRef> searchableProperties() const;
    // Takes the complete list, whereas the add and remove calls below take just the objects that
    // change.
    void setSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void addSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void removeSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void addSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void removeSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    QList<KXSidecarRef> sidecars() const;
    void setSidecars(const QList<KXSidecarRef>& values);
    // The Object suffix marks the form for one sidecar; the same name without it takes a list.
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
};
