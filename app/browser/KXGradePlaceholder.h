#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

#include <QDateTime>
#include <QImage>

// A grade as a selectable row of the grade selection step; its represented object is the grade.
class KXGradePlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXGradePlaceholder)

public:
    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    QDateTime creationDate() const { return mCreationDate; }
    void setCreationDate(const QDateTime& date) { mCreationDate = date; }
    QImage thumbnail() const { return mThumbnail; }
    void setThumbnail(const QImage& image) { mThumbnail = image; }
    KXGradeRef grade() const;
    bool isGrade() const { return true; }

    QVariant valueForKey(const QString& key) const override;

private:
    QString mName;
    QDateTime mCreationDate;
    QImage mThumbnail;
};
