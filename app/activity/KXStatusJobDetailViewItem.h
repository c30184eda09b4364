#pragma once

#include "platform/core/KPObject.h"

#include <QImage>
#include <memory>

// One job as the status job view shows it: three lines of text, an icon and the identifier that
// makes two items the same job. The properties are observable, so a view showing an item follows
// changes made in place.
class KXStatusJobDetailViewItem : public KPObject
{
    KP_OBJECT(KXStatusJobDetailViewItem)
public:
    KXStatusJobDetailViewItem();

    QString firstLine() const;
    void setFirstLine(const QString& line);
    QString secondLine() const;
    void setSecondLine(const QString& line);
    QString thirdLine() const;
    void setThirdLine(const QString& line);
    QString identifier() const;
    void setIdentifier(const QString& identifier);
    QImage icon() const;
    void setIcon(const QImage& icon);

    // Equal when both have the same identifier; an item without identifier equals no item, itself
    // included.
    bool isEqual(const KXStatusJobDetailViewItem* other) const;
};

using KXStatusJobDetailViewItemRef = std::shared_ptr<KXStatusJobDetailViewItem>;
