#pragma once

#include "platform/ui/KPResponder.h"
#include "ui/colour/YRCircularSlider.h"
#include "ui/colour/YRColorWheel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class KUTriple;
class QLabel;

// The turn in degrees between stored hue angles and colour-ball angles.
extern const float COLOR_BALL_ANGLE_SHIFT;

// The base of the colour controls built from a layout: one colour triple with a lower bound, an
// upper bound and a default, each a Qt property that bindings reach ("colorTriple",
// "defaultColorTriple", "minColorTriple", "maxColorTriple", and "label") and an observable key.
// A new triple equal to the stored one (same class, components within 0.00001) is ignored, which
// ends every binding loop. A changed triple is shown by updateControls(), changed bounds are
// applied by configureControls(); a user change is stored and pushed with pushColorTriple().
//
// Each class whose layout it is calls loadLayout() at the end of its constructor: the layout
// named by nibName() is built with the view as owner, its top widget becomes the only child and
// gives the view its size, then awakeFromNib() follows.
class KIColorControlView : public QWidget, public KPResponder
{
    Q_OBJECT
    Q_PROPERTY(QVariant colorTriple READ colorTripleValue WRITE setColorTripleValue)
    Q_PROPERTY(QVariant defaultColorTriple READ defaultColorTripleValue WRITE setDefaultColorTripleValue)
    Q_PROPERTY(QVariant minColorTriple READ minColorTripleValue WRITE setMinColorTripleValue)
    Q_PROPERTY(QVariant maxColorTriple READ maxColorTripleValue WRITE setMaxColorTripleValue)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    KP_OBJECT(KIColorControlView)

public:
    using TripleRef = std::shared_ptr<KUTriple>;
    ~KIColorControlView() override;

    static QStringList exposedBindingNames();

    // The layout's name; none for the base.
    virtual QString nibName() const { return QString(); }
    // Whether the layout was built (the initialiser's success).
    bool hasLoadedLayout() const { return mContentView != nullptr; }
    virtual void awakeFromNib();
    bool didAwakeFromNib() const { return mDidAwakeFromNib; }

    TripleRef colorTriple() const { return mColorTriple; }
    void setColorTriple(const TripleRef& triple);
    TripleRef defaultColorTriple() const { return mDefaultColorTriple; }
    void setDefaultColorTriple(const TripleRef& triple);
    TripleRef minColorTriple() const { return mMinColorTriple; }
    void setMinColorTriple(const TripleRef& triple);
    TripleRef maxColorTriple() const { return mMaxColorTriple; }
    void setMaxColorTriple(const TripleRef& triple);
    QString label() const { return mLabel; }
    void setLabel(const QString& label);
    QWidget* contentView() const { return mContentView; }
    QAbstractButton* resetButton() const { return mResetButton; }
    void setResetButton(QAbstractButton* button);
    QVariantMap& bindingInfo() { return mBindingInfo; }

    // Restores the default triple and pushes it; without a default only a log line.
    void reset(QObject* sender = nullptr);

    virtual void configureControls() {}
    virtual void updateControls() {}

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

protected:
    explicit KIColorControlView(QWidget* parent);
    bool loadLayout();
    // Writes the stored triple to the object bound to "colorTriple", reverse-transformed.
    void pushColorTriple();
    // The same, unless the bound object (without transformer) already holds an equal triple:
    // a triple that came from the binding is not written back.
    void pushChangedColorTriple();
    // Stores a triple built from the controls and pushes it.
    void storeAndPushColorTriple(const TripleRef& triple);
    // The reaction to a stored change of the triple: updateControls() for the base.
    virtual void colorTripleDidChange();

private:
    QVariant colorTripleValue() const;
    void setColorTripleValue(const QVariant& value);
    QVariant defaultColorTripleValue() const;
    void setDefaultColorTripleValue(const QVariant& value);
    QVariant minColorTripleValue() const;
    void setMinColorTripleValue(const QVariant& value);
    QVariant maxColorTripleValue() const;
    void setMaxColorTripleValue(const QVariant& value);
    void setBound(TripleRef& stored, const TripleRef& triple, const QString& key, bool reconfigures);

    QPointer<QWidget> mContentView;
    QPointer<QAbstractButton> mResetButton;
    QString mLabel;
    TripleRef mColorTriple;
    TripleRef mMaxColorTriple;
    TripleRef mMinColorTriple;
    TripleRef mDefaultColorTriple;
    QVariantMap mBindingInfo;
    bool mDidAwakeFromNib = false;
};

// Makes a layout's top widget the view's only child at its origin and gives the view its size.
void kiAdoptContentView(QWidget* view, QWidget* content);
// The caption of a control's layout, which shows the control's label: centred across the top.
QLabel* kiColorControlCaption(QWidget* content, int width);

// An angle-radius-level triple as a colour wheel (angle, radius) with a circular level slider:
// layout "KIColorBall". Stored angles are mirrored and turned by COLOR_BALL_ANGLE_SHIFT before
// the wheel shows them.
class KIColorBallView : public KIColorControlView, public YRColorWheelDelegate
{
    Q_OBJECT
    KP_OBJECT(KIColorBallView)

public:
    explicit KIColorBallView(QWidget* parent = nullptr);
    ~KIColorBallView() override;

    QString nibName() const override { return QStringLiteral("KIColorBall"); }
    YRCircularSlider* levelSlider() const { return mLevelSlider; }
    void setLevelSlider(YRCircularSlider* slider) { mLevelSlider = slider; }
    YRColorWheel* colorWheel() const { return mColorWheel; }
    void setColorWheel(YRColorWheel* wheel) { mColorWheel = wheel; }

    void colorWheelDidChangeValues(YRColorWheel* wheel) override;
    void changeLevel(QObject* sender = nullptr);
    void configureControls() override;
    void updateControls() override;
    void updateLevelSlider();
    void updateColorWheel();
    void updateColorTriple();

private:
    QPointer<YRCircularSlider> mLevelSlider;
    QPointer<YRColorWheel> mColorWheel;
};
