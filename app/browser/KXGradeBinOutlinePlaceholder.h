#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QVariantList>

// A grade bin or slot as a group row of the grade bin browser: its name is the placeholder name
// when one is set, else the bin folder's; its children are the grade nodes in grades.
class KXGradeBinOutlinePlaceholder : public KPObject
{
    KP_OBJECT(KXGradeBinOutlinePlaceholder)

public:
    KXGradeBinOutlinePlaceholder() = default;
    explicit KXGradeBinOutlinePlaceholder(KXGradeBinInfoRef info) : mGradeBinInfo(std::move(info)) {}

    KXGradeBinInfoRef gradeBinInfo() const { return mGradeBinInfo; }
    void setGradeBinInfo(const KXGradeBinInfoRef& info);
    QString placeholderName() const { return mPlaceholderName; }
    void setPlaceholderName(const QString& name);
    QVariantList grades() const { return mGrades; }
    void setGrades(const QVariantList& grades);

    QString name() const;
    // Renames the bin folder; a placeholder bin keeps its name and the library is not touched.
    void setName(const QString& name);
    bool isLeafInGradeBinOutline() const { return false; }
    QVariant thumbnail() const { return QVariant(); }
    QVariant creationDate() const { return QVariant(); }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    KXGradeBinInfoRef mGradeBinInfo;
    QString mPlaceholderName;
    QVariantList mGrades;
};
