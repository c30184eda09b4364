#pragma once

#include "platform/ui/KPResponder.h"
#include "ui/colour/YRSquare.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class KIColorSquareControlView;
class KUTuple;

// Asked before a reset; a delegate that does not answer (nullopt) allows it.
class KIColorSquareControlViewDelegate
{
public:
    virtual ~KIColorSquareControlViewDelegate();
    virtual std::optional<bool> shouldResetColorSqaure(KIColorSquareControlView* view)
    {
        (void)view;
        return std::nullopt;
    }
};

// A pair of values from 0 to 1 as a point of a square (positions −1 to 1): layout
// "KIColorSquareControlView". The value is a tuple that drags edit in place, so observers of its
// "X" and "Y" see every step; "currentValue" is announced only when the tuple object changes.
class KIColorSquareControlView : public QWidget, public KPResponder, public YRSquareDelegate
{
    Q_OBJECT
    KP_OBJECT(KIColorSquareControlView)

public:
    explicit KIColorSquareControlView(QWidget* parent = nullptr);
    ~KIColorSquareControlView() override;

    QString nibName() const { return QStringLiteral("KIColorSquareControlView"); }
    bool hasLoadedLayout() const { return mContentView != nullptr; }

    std::shared_ptr<KUTuple> currentValue() const { return mCurrentValue; }
    // Negative components of the tuple are set to 0 (on the tuple itself), then stored and shown.
    void setCurrentValue(const std::shared_ptr<KUTuple>& tuple);
    void setCurrentValue(const std::shared_ptr<KUTuple>& tuple, bool updateUI);
    void updateUI();
    // Back to (0.5, 0.5) unless the delegate refuses.
    void reset(QObject* sender = nullptr);
    void squareDidChangeValues(YRSquare* square) override;

    QWidget* contentView() const { return mContentView; }
    YRSquare* squareWidget() const { return mSquare; }
    QString label() const { return mLabel; }
    void setLabel(const QString& label) { mLabel = label; }
    bool dontUpdateKVO() const { return mDontUpdateKVO; }
    KIColorSquareControlViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(KIColorSquareControlViewDelegate* delegate) { mDelegate = delegate; }

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    friend QWidget* kiBuildColorSquareControlLayout(KPResponder& owner);
    void observeTuple(bool observe);

    QPointer<QWidget> mContentView;
    std::shared_ptr<KUTuple> mCurrentValue;
    QPointer<YRSquare> mSquare;
    QString mLabel;
    bool mDontUpdateKVO = false;
    KIColorSquareControlViewDelegate* mDelegate = nullptr;
};
