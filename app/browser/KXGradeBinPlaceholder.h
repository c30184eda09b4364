#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

// A grade bin as a group row of the grade selection step: never selectable, no thumbnail or
// date; its represented object is the bin's info.
class KXGradeBinPlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXGradeBinPlaceholder)

public:
    KXGradeBinPlaceholder();

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    KXGradeBinInfoRef gradeBinInfo() const;
    bool isGrade() const { return false; }
    bool isSelectable() const { return false; }
    void setIsSelectable(bool) {}
    QVariant thumbnail() const { return QVariant(); }
    QVariant creationDate() const { return QVariant(); }

    QVariant valueForKey(const QString& key) const override;

private:
    QString mName;
};
