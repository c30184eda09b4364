#pragma once

#include "app/info/KXEditPanelKinds.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class KXSelectionController;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Five stars for a whole rating from 0 to 5; a click on star n sets n and calls onRatingChosen.
class KXStarRatingIndicator : public QWidget
{
public:
    explicit KXStarRatingIndicator(QWidget* parent = nullptr);
    int value() const { return mValue; }
    void setValue(int value);
    QSize sizeHint() const override;

    std::function<void(int)> onRatingChosen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int mValue = 0;
};

// The comment panel: the simple panel whose apply hands its text and the append choice to the
// user information pane, which sets (or extends) the comment of every selected version.
class KXCommentEditPanelController : public KXSimpleEditPanelController
{
    KP_OBJECT(KXCommentEditPanelController)
public:
    KXCommentEditPanelController();
    bool doAppendComment() const { return mDoAppendComment; }
    void setDoAppendComment(bool flag) { mDoAppendComment = flag; }
    QCheckBox* appendCommentCheckboxButton() const { return mAppendCommentCheckboxButton; }
    void setAppendCommentCheckboxButton(QCheckBox* button) { mAppendCommentCheckboxButton = button; }
    QLabel* appendCommentLabel() const { return mAppendCommentLabel; }
    void setAppendCommentLabel(QLabel* label) { mAppendCommentLabel = label; }
    // The pane that stores the comment (the shared pane when none is set).
    void setUserInfoPane(class KXUserInfoViewController* pane) { mPane = pane; }
    void apply() override;

private:
    bool mDoAppendComment = true;
    QPointer<QCheckBox> mAppendCommentCheckboxButton;
    QPointer<QLabel> mAppendCommentLabel;
    class KXUserInfoViewController* mPane = nullptr;
};

// The "User" pane of the clip information: flag, rating, label and comment of the clips behind
// the selected versions, each edit one unnamed transaction over all of them, and the cue-point
// controls, which it only enables and disables.
class KXUserInfoViewController : public KPViewController
{
    KP_OBJECT(KXUserInfoViewController)
public:
    // The process's pane over the shared selection controller, made on the first call.
    static KXUserInfoViewController& sharedController();
    // A pane over a selection controller of its own (the shared one when null).
    explicit KXUserInfoViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXUserInfoViewController() override;
    QString nibName() const override { return QStringLiteral("KXUserInformationView"); }
    void viewDidLoad() override;

    // Outlets, set by the layout.
    QAbstractButton* flagButton = nullptr;
    KXStarRatingIndicator* ratingIndicator = nullptr;
    QPushButton* ratingClearButton = nullptr;
    QComboBox* labelPopUpButton = nullptr;
    QLineEdit* commentTextField = nullptr;
    QLabel* multipleValuesTextField = nullptr;
    QTableView* cuePointTableView = nullptr;
    QPushButton* addCuePointButton = nullptr;
    QPushButton* removeCuePointButton = nullptr;
    QPushButton* closeCuePointButton = nullptr;

    int ratingValue() const { return mRatingValue; }
    void setRatingValue(int value) { mRatingValue = value; }
    int labelValue() const { return mLabelValue; }
    void setLabelValue(int value);
    // The clear button's image name.
    QString ratingClearImageName() const { return mRatingClearImageName; }

    void flag();
    void rating();
    void setRatingToClear();
    void label();
    void editComment(QWidget* sender);
    void setRatingOfSelectedVersionsTo(quint64 rating);
    void setLabelOfSelectedVersionsTo(quint64 label);
    void setCommentOfSelectedVersionsTo(const QString& comment, bool appendComment);

    void updateLabelValues();
    void updateLabelValue();
    void updateRatingClearButton();
    void labelsDidChange();
    void commentTextDidChange();
    void selectionDidChange(const QString& keyPath);

    KXCommentEditPanelController* commentEditController() const { return mCommentEditController.get(); }
    // What "Edit…" opens (the preferences window's label pane unless set).
    static void setLabelPreferencesOpener(std::function<void()> opener);

private:
    void observeComment();
    void showEmptyState(bool multiple);
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    int mRatingValue = 0;
    int mLabelValue = 0;
    QString mRatingClearImageName;
    std::vector<KPKeyValueObservation> mObservations;
    KPKeyValueObservation mCommentObservation;
    KPNotificationObservation mLabelsObservation;
    std::unique_ptr<KXCommentEditPanelController> mCommentEditController;
};
