#pragma once

#include "mediafiles/XBPlaceholder.h"
#include "model/KXModelForward.h"

#include <QColor>

// A row of the clip-matching step: a clip (the represented object of a top-level row) and the
// log entry or other candidate it is paired with. A child row of a compound row has no
// represented object; its clip is its parent's. Switching a child on switches its siblings off
// unless the parent allows several enabled children.
class KXMatchingPlaceholder : public XBPlaceholder
{
    KP_OBJECT(KXMatchingPlaceholder)
public:
    static inline const QString matchingIndicatorKey = QStringLiteral("matchingIndicator");
    static inline const QString textColorKey = QStringLiteral("textColor");
    // "enabled" with the mixed state first: 2 for -1, else the state.
    static inline const QString enabledSortOrderKey = QStringLiteral("enabledSortOrder");

    static QColor warningColor() { return QColor::fromHsvF(0.12f, 0.9f, 1.0f, 1.0f); }

    static std::shared_ptr<KXMatchingPlaceholder> placeholderWithResourceOwner(const KXResourceOwnerRef& owner);

    KXResourceOwnerRef resourceOwner() const;
    // The clip of the row, or of its parent for a child row.
    KXResourceOwnerRef effectiveResourceOwner() const;
    virtual QVariant matchedObject() const { return mMatchedObject; }
    void setMatchedObject(const QVariant& object);
    bool isDuplicate() const { return mIsDuplicate; }
    void setIsDuplicate(bool duplicate);
    bool warnDuplicates() const { return mWarnDuplicates; }
    void setWarnDuplicates(bool warn) { mWarnDuplicates = warn; }
    bool allowsMultipleEnabledChildren() const { return mAllowsMultipleEnabledChildren; }
    void setAllowsMultipleEnabledChildren(bool allows) { mAllowsMultipleEnabledChildren = allows; }

    virtual bool isCheckBoxEnabled() const { return isSelectable(); }
    // "⇉" with children, "→" with a matched object, else "?".
    QString matchingIndicator() const;
    // Invalid (the view's own text colour) unless a duplicate: the warning hue when duplicates
    // are allowed, red otherwise.
    QColor textColor() const;
    bool hasMatch() const { return matchedObject().isValid() || !isLeaf(); }

    void setEnabled(qint32 enabled) override;
    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    QVariant storedMatchedObject() const { return mMatchedObject; }

private:
    QVariant mMatchedObject;
    bool mIsDuplicate = false;
    bool mWarnDuplicates = false;
    bool mAllowsMultipleEnabledChildren = false;
};

// The top-level row of a clip that matches several candidates: one child row per candidate. Its
// state follows the children (-1 when any is -1 or only some are on), its own check box is never
// usable, and its matched object is the multiple-values marker unless one is set.
class KXCompoundMatchingPlaceholder : public KXMatchingPlaceholder
{
    KP_OBJECT(KXCompoundMatchingPlaceholder)
public:
    // The marker a compound row reports as its matched object.
    static QVariant multipleValuesMarker();
    static bool isMultipleValuesMarker(const QVariant& value);

    bool isCheckBoxEnabled() const override { return false; }
    qint32 enabled() const override;
    QVariant matchedObject() const override;
};

using KXMatchingPlaceholderRef = std::shared_ptr<KXMatchingPlaceholder>;
