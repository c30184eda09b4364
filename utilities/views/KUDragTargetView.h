#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class KUDragTargetView;
class QDropEvent;

// What a drag target asks; each answer is optional (none: the delegate does not answer it).
class KUDragTargetViewDelegate
{
public:
    virtual ~KUDragTargetViewDelegate() = default;
    // The pasteboard (MIME) types the view accepts.
    virtual std::optional<QStringList> acceptedDragTypesForDragTargetView(KUDragTargetView* view);
    // The operations allowed for the drag; none refuses it.
    virtual std::optional<Qt::DropActions> dragTargetViewValidateDrop(KUDragTargetView* view, const QDropEvent& drag);
    // True when the drop was taken.
    virtual std::optional<bool> dragTargetViewAcceptDrop(KUDragTargetView* view, const QDropEvent& drop);
};

// A view that takes drops of the types its delegate names and leaves every decision to the
// delegate; isInDragging is true while a drag is over it. It draws nothing of its own.
class KUDragTargetView : public QWidget
{
public:
    explicit KUDragTargetView(QWidget* parent = nullptr);

    bool isInDragging() const { return mIsInDragging; }
    void setIsInDragging(bool dragging) { mIsInDragging = dragging; }
    KUDragTargetViewDelegate* dragDelegate() const { return mDelegate; }
    // Not owned. A delegate that names its types replaces the registered ones.
    void setDragDelegate(KUDragTargetViewDelegate* delegate);
    QStringList registeredDragTypes() const { return mTypes; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool carriesRegisteredType(const QDropEvent& event) const;

    KUDragTargetViewDelegate* mDelegate = nullptr;
    QStringList mTypes;
    bool mIsInDragging = false;
    Qt::DropActions mValidated;
};
