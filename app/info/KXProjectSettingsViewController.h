#pragma once

#include "app/info/KXStatisticsViewController.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>

class KDManagedObjectTransaction;
class KXImageView;
class QLineEdit;

// The project settings pane of the overview, shown for projects: the production logo and the
// production fields of the project's production info. What is typed into one field is saved in
// one transaction; a logo dropped on the well (or removed with Delete) replaces the logo file.
class KXProjectSettingsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXProjectSettingsViewController)
public:
    KXProjectSettingsViewController();
    ~KXProjectSettingsViewController() override;

    QString nibName() const override { return QStringLiteral("KXProjectSettingsView"); }
    void updateView() override;
    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();

    // The production info's keys the fields edit, in the layout's order.
    static const QStringList& productionKeys();

    KXImageView* logoImageView() const;
    void setLogoImageView(KXImageView* view);
    QLineEdit* productionField(const QString& key) const;
    void setProductionField(const QString& key, QLineEdit* field);
    std::shared_ptr<KDManagedObjectTransaction> textEditingTransaction() const { return mTextEditingTransaction; }

    // The text delegate of the fields: an edit begins an unnamed transaction, its end ends it.
    bool textShouldBeginEditing();
    void textDidEndEditing(const QString& key);

    // Puts the image file in place of the logo at logoPath, or removes the logo for an empty
    // imagePath. The image is checked to be readable, copied beside the logo under a temporary
    // name (making the logos folder when missing) and renamed over it, so that a failure leaves
    // the old logo as it was. False with the reason otherwise.
    static bool replaceLogoFile(const QString& imagePath, const QString& logoPath, QString* error = nullptr);

private:
    KXProductionInfoRef productionInfo() const;
    void logoFileDidChange();

    QPointer<KXImageView> mLogoImageView;
    QHash<QString, QPointer<QLineEdit>> mProductionFields;
    std::shared_ptr<KDManagedObjectTransaction> mTextEditingTransaction;
    KPKeyValueObservation mLogoObservation;
    bool mAwake = false;
};

// The project defaults pane: the base pane as it is.
class KXProjectDefaultsViewController : public KXStatisticsViewController
{
    KP_OBJECT(KXProjectDefaultsViewController)
public:
    KXProjectDefaultsViewController() : KXStatisticsViewController(QStringLiteral("Project Defaults")) {}
};
