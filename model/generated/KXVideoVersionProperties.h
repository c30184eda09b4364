/*
 * Layers typed accessors for version data over KXVersion: crop, stack position, status, in and out
 * points, a grade and three lists of related objects. No data members are declared, so two
 * accessors affect each other only through a shared key in the inherited store. Setters for
 * related values, such as the in and out points, are separate calls, and a caller that changes
 * both has to make both.
 */
#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/KXVersion.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "VideoVersion".
class KXVideoVersionProperties : public KXVersion
{
public:
    QString crop() const;
    void setCrop(const QString& value);
    std::optional<double> pixelAspectRatio() const;
    // Calling this with std::nullopt passes on the absence of a ratio, which differs from passing
    // 0.0 or 1.0.
    void setPixelAspectRatio(std::optional<double> value);
    std::optional<qint64> stackId() const;
    void setStackId(std::optional<qint64> value);
    // An index of 0 is a real value, so test has_value() rather than comparing with 0 to find
    // versions without one.
    std::optional<qint64> stackIndex() const;
    void setStackIndex(std::optional<qint64> value);
    std::optional<qint64> status() const;
    void setStatus(std::optional<qint64> value);
    std::optional<qint64> inPoint() const;
    void setInPoint(std::optional<qint64> value);
    std::optional<qint64> outPointInclusive() const;
    void setOutPointInclusive(std::optional<qint64> value);
    KXGradeRef versionGrade() const;
    void setVersionGrade(const KXGradeRef& value);
    QList<KXSearchablePropertyRef> searchableProperties() const;
    void setSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void addSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void removeSearchablePropertiesObject(const KXSearchablePropertyRef& value);
    void addSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    void removeSearchableProperties(const QList<KXSearchablePropertyRef>& values);
    QList<KXCustomImageSettingRef> customImageSettings() const;
    void setCustomImageSettings(const QList<KXCustomImageSettingRef>& values);
    void addCustomImageSettingsObject(const KXCustomImageSettingRef& value);
    void removeCustomImageSettingsObject(const KXCustomImageSettingRef& value);
    void addCustomImageSettings(const QList<KXCustomImageSettingRef>& values);
    void removeCustomImageSettings(const QList<KXCustomImageSettingRef>& values);
    QList<KXCopyTaskRef> usedByCopyTasks() const;
    // A caller holding a partial list should use addUsedByCopyTasks instead, since this one takes
    // the full set of tasks.
    void setUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void addUsedByCopyTasksObject(const KXCopyTaskRef& value);
    void removeUsedByCopyTasksObject(const KXCopyTaskRef& value);
    void addUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
    void removeUsedByCopyTasks(const QList<KXCopyTaskRef>& values);
};
