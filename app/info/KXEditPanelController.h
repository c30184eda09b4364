#pragma once

#include "platform/ui/KPWindowController.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class KPFormatter;
class KXEditPanelController;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

// May take over the apply step of an edit panel.
class KXEditPanelControllerDelegate
{
public:
    virtual ~KXEditPanelControllerDelegate() = default;
    // True: the panel applies the value itself; false: the delegate applied it or refuses.
    virtual bool editPanelControllerShouldApply(KXEditPanelController* controller) = 0;
};

// The suffix of the object at the index from the operator's seed: after a run of characters
// that are no letter or digit (the prefix), a run of letters and digits (the token). A token
// that starts with a digit counts up from its number, padded with zeros to at least the token's
// length, after the prefix ("_01" gives "_01", "_02"); any other token gives the character that
// many codes after its first one ("x" gives "x", "y"). Null for an empty seed, a seed without
// token, and a suffix beyond the number or character range. The seed's text is never a format.
QString kxSequentialSuffix(const QString& seed, quint32 index);

// Where an edit panel goes: its top-left corner in screen coordinates (y downward) and the side
// of its arrow (none: leave it as it is).
struct KXEditPanelPlacement
{
    QPointF topLeft;
    std::optional<bool> arrowRight;
};
// Next to the point p (the pressed button's top-left corner): right of it with the arrow on the
// left, its tip 15 left of and 9 below p, when the screen leaves more free width right of the
// parent window than the panel needs; else left of p with the arrow on the right. Without a
// screen at the point the panel's corner goes 44 above p and the arrow stays.
KXEditPanelPlacement kxEditPanelPlacement(const std::optional<QRectF>& screenFrame, const QRectF& parentFrame, QPointF p,
                                          double panelWidth);

// The controller of a floating edit panel: sets one key path to one value on the primary object
// or on all edited objects (with sequential suffixes when offered), previews the results, wraps
// every change in a transaction of the object's store, registers one undo step per apply named
// after the panel title and posts KXGeneralClipInfoDidChangeNotification for every change.
class KXEditPanelController : public KPWindowController
{
    KP_OBJECT(KXEditPanelController)
public:
    static constexpr int kCompactHeight = 164;
    static constexpr int kSequentialHeight = 217;

    explicit KXEditPanelController(const QString& windowNibName = QString());
    ~KXEditPanelController() override;
    QString windowNibName() const override { return mNibName.isEmpty() ? className() : mNibName; }

    QWidget* parentWindow() const { return mParentWindow; }
    void setParentWindow(QWidget* window) { mParentWindow = window; }
    // Objects as values (KPObjectRef in a QVariant).
    QVariant primaryEditedObject() const { return mPrimaryEditedObject; }
    void setPrimaryEditedObject(const QVariant& object) { mPrimaryEditedObject = object; }
    QVariantList editedObjects() const { return mEditedObjects; }
    void setEditedObjects(const QVariantList& objects) { mEditedObjects = objects; }
    QString editedKeyPath() const { return mEditedKeyPath; }
    void setEditedKeyPath(const QString& keyPath) { mEditedKeyPath = keyPath; }
    std::shared_ptr<KPFormatter> formatter() const { return mFormatter; }
    void setFormatter(std::shared_ptr<KPFormatter> formatter) { mFormatter = std::move(formatter); }
    bool allowsNilValue() const { return mAllowsNilValue; }
    void setAllowsNilValue(bool flag) { mAllowsNilValue = flag; }
    bool supportsSequentialSuffix() const { return mSupportsSequentialSuffix; }
    void setSupportsSequentialSuffix(bool flag) { mSupportsSequentialSuffix = flag; }
    using ObjectValidator = std::function<bool(const QVariant&)>;
    ObjectValidator objectValidator() const { return mObjectValidator; }
    void setObjectValidator(ObjectValidator validator) { mObjectValidator = std::move(validator); }
    KXEditPanelControllerDelegate* panelDelegate() const { return mPanelDelegate; }
    void setPanelDelegate(KXEditPanelControllerDelegate* delegate) { mPanelDelegate = delegate; }

    // Outlets, set by the layouts.
    QLabel* titleTextField() const;
    void setTitleTextField(QLabel* field);
    QLineEdit* originalValueTextField() const;
    void setOriginalValueTextField(QLineEdit* field);
    QCheckBox* applyToSelectionCheckboxButton() const;
    void setApplyToSelectionCheckboxButton(QCheckBox* button);
    QLabel* applyToSelectionLabel() const;
    void setApplyToSelectionLabel(QLabel* label);
    QLabel* applyToSelectionInfoLabel() const;
    void setApplyToSelectionInfoLabel(QLabel* label);
    QLabel* sequentialSuffixLabel() const;
    void setSequentialSuffixLabel(QLabel* label);
    QLineEdit* sequentialSuffixTextField() const;
    void setSequentialSuffixTextField(QLineEdit* field);
    QLabel* sequentialSuffixResultLabel() const;
    void setSequentialSuffixResultLabel(QLabel* label);
    QLineEdit* sequentialSuffixResultField() const;
    void setSequentialSuffixResultField(QLineEdit* field);

    QString panelTitle() const;
    void setPanelTitle(const QString& title);
    // The new value the panel's controls hold; none in the base.
    virtual QVariant editedValue() const { return QVariant(); }

    void setSequentialControlsHidden(bool hidden, bool animated);
    virtual void resetController();
    // Attaches the panel to the parent window, resets it and shows it as the key window.
    void showPanel();
    void cancel();
    virtual void revert();
    virtual void applyCheckbox();
    bool shouldAddSequentialSuffix() const;
    QString sequentialSuffixForIndex(quint32 index) const;
    virtual void apply();
    void updateResultField();
    // Every keystroke in the panel's fields.
    virtual void controlTextDidChange();
    void setPanelOriginRelativeToPressedButton(QPointF screenPoint);
    // One change: in a transaction of the object's store, announced, with its undo (and redo)
    // registered under the panel title when asked.
    void setValueForKeyPathOfObject(const QVariant& value, const QString& keyPath, const QVariant& object, bool withUndo);
    // Detaches the panel from its parent and closes it.
    void closePanel();
    bool isApplyToSelectionOn() const;

    // The text of a value in the panel's fields: the formatter's, or the value's own.
    static QString textForValue(const QVariant& value, const KPFormatter* formatter);

protected:
    void windowDidLoad() override;
    // Runs the body inside one transaction of the object's store and one explicit undo group of
    // the shared undo manager, named after the panel title; an open implicit group is closed
    // first so that applies never merge.
    void inUndoGroup(const QVariant& firstObject, const std::function<void()>& body);
    void beep() const;

private:
    QString mNibName;
    QPointer<QWidget> mParentWindow;
    QVariant mPrimaryEditedObject;
    QVariantList mEditedObjects;
    QString mEditedKeyPath;
    std::shared_ptr<KPFormatter> mFormatter;
    bool mAllowsNilValue = false;
    bool mSupportsSequentialSuffix = false;
    ObjectValidator mObjectValidator;
    KXEditPanelControllerDelegate* mPanelDelegate = nullptr;
    QString mPanelTitle;
    QPointer<QLabel> mTitleTextField;
    QPointer<QLineEdit> mOriginalValueTextField;
    QPointer<QCheckBox> mApplyToSelectionCheckboxButton;
    QPointer<QLabel> mApplyToSelectionLabel;
    QPointer<QLabel> mApplyToSelectionInfoLabel;
    QPointer<QLabel> mSequentialSuffixLabel;
    QPointer<QLineEdit> mSequentialSuffixTextField;
    QPointer<QLabel> mSequentialSuffixResultLabel;
    QPointer<QLineEdit> mSequentialSuffixResultField;
};
