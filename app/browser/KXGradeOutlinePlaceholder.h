#pragma once

#include "app/browser/KXManagedObjectProxy.h"
#include "model/KXModelForward.h"

class KXPoster;

// A grade as a leaf of the grade bin browser. The grade is held as the proxy's managed object,
// so a grade that is deleted and saved leaves the node: it then shows its placeholder name and
// the placeholder poster.
class KXGradeOutlinePlaceholder : public KXManagedObjectProxy
{
    KP_OBJECT(KXGradeOutlinePlaceholder)

public:
    KXGradeOutlinePlaceholder() = default;
    explicit KXGradeOutlinePlaceholder(const KXGradeRef& grade);
    ~KXGradeOutlinePlaceholder() override;

    KXGradeRef grade() const;
    void setGrade(const KXGradeRef& grade);
    QString placeholderName() const { return mPlaceholderName; }
    void setPlaceholderName(const QString& name);
    KXGradeBinInfoRef gradeBinInfo() const { return mGradeBinInfo; }
    void setGradeBinInfo(const KXGradeBinInfoRef& info);

    // "<name> (modified)" for a modified look with a name, its name, else the placeholder name.
    QString name() const;
    // Names the grade and marks it as saved (not modified); nothing without a grade.
    void setName(const QString& name);
    // The grade's thumbnail, else the placeholder poster ("unknown_poster.jpg").
    KXPoster thumbnail() const;
    QDateTime creationDate() const;
    bool isLeafInGradeBinOutline() const { return true; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    QString mPlaceholderName;
    KXGradeBinInfoRef mGradeBinInfo;
};
