#pragma once

#include "ui/colour/KIColorSliderViews.h"
#include "ui/kit/KIButton.h"
#include "ui/kit/KIEdgeInsets.h"
#include "ui/kit/KITabView.h"

#include <QButtonGroup>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <mutex>

// An RGB triple as an RGB text view and an angle-radius-level text view on the pages of a tab
// view: layout "KIColorTextComboView". Both sub-views are bound to the combo's own keys; the
// temperature-tint-level view stays unbound.
class KIColorTextComboView : public KIColorControlView
{
    Q_OBJECT
    KP_OBJECT(KIColorTextComboView)

public:
    explicit KIColorTextComboView(QWidget* parent = nullptr);
    ~KIColorTextComboView() override;

    QString nibName() const override { return QStringLiteral("KIColorTextComboView"); }
    void awakeFromNib() override;

    KIColorTextView* rgbTextComboView() const { return mRGBText; }
    KIColorTextView* hsvTextComboView() const { return mHSVText; }
    KIColorTextView* ttlTextComboView() const { return mTTLText; }
    KITabView* tabView() const { return mTabView; }
    qint64 comboViewMode() const { return mComboViewMode; }
    void setComboViewMode(qint64 mode) { mComboViewMode = mode; }

protected:
    void colorTripleDidChange() override;

private:
    friend QWidget* kiBuildColorTextComboLayout(KPResponder& owner);
    QPointer<KIColorTextView> mRGBText;
    QPointer<KIColorTextView> mHSVText;
    QPointer<KIColorTextView> mTTLText;
    QPointer<KITabView> mTabView;
    qint64 mComboViewMode = 0;
};

// An RGB triple as a colour ball, RGB sliders and temperature-tint-level sliders on the pages of
// a tab view chosen by a segmented control: layout "KIColorControlComboView". The ball shows the
// triple with a linear level; the subclasses change how the ball and the sliders read it.
class KIColorControlComboView : public KIColorControlView
{
    Q_OBJECT
    KP_OBJECT(KIColorControlComboView)

public:
    explicit KIColorControlComboView(QWidget* parent = nullptr);
    ~KIColorControlComboView() override;

    QString nibName() const override { return QStringLiteral("KIColorControlComboView"); }
    void awakeFromNib() override;

    KIColorBallView* colorBallView() const { return mColorBall; }
    KIRGBColorSliderView* rgbColorSliderView() const { return mRGBSliders; }
    KITTLColorSliderView* ttlColorSliderView() const { return mTTLSliders; }
    QButtonGroup* segmentedControl() const { return mSegments; }
    KITabView* tabView() const { return mTabView; }
    bool isLogarithmic() const { return mLogarithmic; }
    void setLogarithmic(bool logarithmic) { mLogarithmic = logarithmic; }

    // Shows the page of the selected segment.
    void changeView(QObject* sender = nullptr);

protected:
    void colorTripleDidChange() override;
    // Binds the ball and the RGB sliders to the combo with the transformers named.
    void bindSubviews(const QString& ballTriple, const QString& ballBounds, const QString& sliderTriple);

private:
    friend QWidget* kiBuildColorControlComboLayout(KPResponder& owner);
    QPointer<KIColorBallView> mColorBall;
    QPointer<KIRGBColorSliderView> mRGBSliders;
    QPointer<KITTLColorSliderView> mTTLSliders;
    QPointer<QButtonGroup> mSegments;
    QPointer<KITabView> mTabView;
    bool mLogarithmic = false;
};

// The ball's level on a base-10 logarithmic scale.
class KILogarithmicColorControlComboView : public KIColorControlComboView
{
    Q_OBJECT
    KP_OBJECT(KILogarithmicColorControlComboView)

public:
    explicit KILogarithmicColorControlComboView(QWidget* parent = nullptr);
    void awakeFromNib() override;
};

// The triple inverted (each component's reciprocal) and the ball's level logarithmic, negated
// and its angle turned halfway: for a parameter whose neutral value is 1.
class KILogarithmicFlippedColorControlComboView : public KIColorControlComboView
{
    Q_OBJECT
    KP_OBJECT(KILogarithmicFlippedColorControlComboView)

public:
    explicit KILogarithmicFlippedColorControlComboView(QWidget* parent = nullptr);
    void awakeFromNib() override;
};

// A button cell that draws its title inside edge insets (top, left, bottom, right).
class KIShiftedTextButtonCell : public KIButtonCell
{
public:
    KIEdgeInsets textInsets() const;
    void setTextInsets(const KIEdgeInsets& insets);
    // The frame's origin moved by the left and bottom insets, its size reduced by both pairs.
    static QRectF rectAppliedEdgeInsets(const QRectF& frame, const KIEdgeInsets& insets);
    // The title drawn by the button cell into the inset frame; answers what that answers.
    QRectF drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame, const QWidget* view);

private:
    mutable std::mutex mInsetsLock;
    KIEdgeInsets mTextInsets;
};

// Holds three text combos and the grade proxy they show; no behaviour of its own.
class KIColorTextRackView : public KPObject
{
    KP_OBJECT(KIColorTextRackView)

public:
    KIColorTextComboView* firstComboView() const { return mFirst; }
    void setFirstComboView(KIColorTextComboView* view) { mFirst = view; }
    KIColorTextComboView* secondComboView() const { return mSecond; }
    void setSecondComboView(KIColorTextComboView* view) { mSecond = view; }
    KIColorTextComboView* thirdComboView() const { return mThird; }
    void setThirdComboView(KIColorTextComboView* view) { mThird = view; }
    // The three-way grade proxy, held as a plain object: this library does not link grading.
    KPObjectRef gradeProxy() const { return mGradeProxy; }
    void setGradeProxy(const KPObjectRef& proxy) { mGradeProxy = proxy; }

private:
    QPointer<KIColorTextComboView> mFirst;
    QPointer<KIColorTextComboView> mSecond;
    QPointer<KIColorTextComboView> mThird;
    KPObjectRef mGradeProxy;
};

// A row of colour controls from a list of titles: one combo per title (linear for the first,
// logarithmic-flipped for the second, logarithmic for every further one), then one text combo
// per title, side by side in one view sized to enclose them.
class KIColorBallRackController : public KPObject
{
    KP_OBJECT(KIColorBallRackController)

public:
    explicit KIColorBallRackController(const QStringList& titles = {});
    ~KIColorBallRackController() override;

    QWidget* colorBallRackView() const { return mRackView; }
    const QList<KIColorTextComboView*>& colorTextViews() const { return mTextViews; }
    const QList<KIColorControlComboView*>& colorControlComboViews() const { return mComboViews; }

    void setupSubviewsWithTitles(const QStringList& titles);
    void setupColorSlidersWithTitles(const QStringList& titles);
    void setupColorBallsWithTitles(const QStringList& titles);

private:
    QPointer<QWidget> mRackView;
    QList<KIColorTextComboView*> mTextViews;
    QList<KIColorControlComboView*> mComboViews;
};
