#pragma once

#include "app/shell/KXTabController.h"

#include <QPointer>
#include <memory>

class KXGradeBinViewController;
class QTabWidget;

// The grade bins side tab ("Alexa Looks"): its layout "KXGradeTabView" holds a tab view whose
// page binView shows the active bin view, the grade bin browser's while activeBinTab is 1
// (from the layout's awakening on).
class KXGradeTabController : public KXTabController
{
    KP_OBJECT(KXGradeTabController)
public:
    KXGradeTabController();
    ~KXGradeTabController() override;
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.bin"); }
    static QString classLabel() { return QStringLiteral("Alexa Looks"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_grade_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_grade.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }

    // The grade bin browser the tab shows, made with the tab.
    KXGradeBinViewController& gradeBinViewController() const { return *mGradeBins; }

    qint64 activeBinTab() const { return mActiveBinTab; }
    void setActiveBinTab(qint64 tab);
    std::shared_ptr<KPViewController> activeBinViewController() const { return mActiveBinViewController; }
    void setActiveBinViewController(const std::shared_ptr<KPViewController>& controller);

    // Outlets of the layout.
    QWidget* binView() const { return mBinView; }
    void setBinView(QWidget* view) { mBinView = view; }
    QTabWidget* mainTabView() const;
    void setMainTabView(QTabWidget* view);

    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    void showActiveBinView();

    std::shared_ptr<KXGradeBinViewController> mGradeBins;
    qint64 mActiveBinTab = 0;
    std::shared_ptr<KPViewController> mActiveBinViewController;
    QPointer<QWidget> mBinView;
    // A QWidget pointer: the header needs no tab widget.
    QPointer<QWidget> mMainTabView;
};
