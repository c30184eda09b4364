/*
 * Edits a project's production details and its logo. The registered layout creates the logo view
 * and one text field per production key and hands them to the controller, and updateView fills
 * them from the current folder's production info. A text edit opens a transaction that
 * textDidEndEditing closes after writing the value. A dropped or deleted logo arrives through the
 * observed imageFileURL, is checked, put in place on disk and registered with XMImageFactory
 * before the view is refreshed.
 */
#include "app/info/KXProjectSettingsViewController.h"

#include "app/shell/KXImageView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/ui/XMFolderImages.h"
#include "model/ui/XMImageFactory.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXLibraryAlerts.h"
#include "platform/ui/KPLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

namespace {
// Paired by position with productionKeys: row 7 joins "DIT" to "digitalImageTechnician". Both
// lists must change together, since the layout loops over the keys and indexes the captions
// without a check.
const char* const kProductionCaptions[] = {"Production", "Director",         "Cinematographer", "Producer",
                                           "Location",   "Camera Assistant", "Data Wrangler",   "DIT"};

const KPLayoutRegistration kKXProjectSettingsLayout("KXProjectSettingsView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXProjectSettingsViewController*>(&owner);
    if (!pane)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*pane, QStringLiteral("KXProjectSettingsView"), grid);
    auto* logo = new KXImageView(view);
    logo->setObjectName(QStringLiteral("logoImageView"));
    logo->setFixedSize(200, 120);
    logo->setAlignment(Qt::AlignCenter);
    logo->setFrameShape(QFrame::StyledPanel);
    logo->setToolTip(QStringLiteral("Drop the production logo here"));
    // The logo spans eight rows, one for each production field beside it.
    grid->addWidget(logo, 0, 0, 8, 1, Qt::AlignTop);
    pane->setLogoImageView(logo);
    const QStringList& keys = KXProjectSettingsViewController::productionKeys();
    for (int row = 0; row < keys.size(); ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(kProductionCaptions[row])), row, 1);
        auto* field = new QLineEdit(view);
        field->setObjectName(keys.at(row));
        grid->addWidget(field, row, 2);
        pane->setProductionField(keys.at(row), field);
    }
    grid->setColumnStretch(2, 1);
    // The empty row below the last field takes the spare height, which keeps the fields together
    // at the top.
    grid->setRowStretch(int(keys.size()), 1);
    return view;
});
} // namespace

KXProjectSettingsViewController::KXProjectSettingsViewController()
    : KXStatisticsViewController(QStringLiteral("Project Settings"))
{
}

KXProjectSettingsViewController::~KXProjectSettingsViewController()
{
    // The observation goes first, so that no logo change reaches a controller being destroyed. An
    // edit still open is then closed with a key that names no field: its transaction ends, but the
    // unfinished text is not written.
    mLogoObservation = KPKeyValueObservation();
    if (mTextEditingTransaction)
        textDidEndEditing(QString());
}

const QStringList& KXProjectSettingsViewController::productionKeys()
{
    static const QStringList keys{QStringLiteral("production"),      QStringLiteral("director"),
                                  QStringLiteral("cinematographer"), QStringLiteral("producer"),
                                  QStringLiteral("location"),        QStringLiteral("cameraAssistant"),
                                  QStringLiteral("dataWrangler"),    QStringLiteral("digitalImageTechnician")};
    return keys;
}

KXImageView* KXProjectSettingsViewController::logoImageView() const
{
    return mLogoImageView;
}

void KXProjectSettingsViewController::setLogoImageView(KXImageView* view)
{
    mLogoImageView = view;
}

QLineEdit* KXProjectSettingsViewController::productionField(const QString& key) const
{
    return mProductionFields.value(key);
}

void KXProjectSettingsViewController::setProductionField(const QString& key, QLineEdit* field)
{
    // textEdited reports typing but not setText, so filling the fields in updateView opens no
    // transaction. editingFinished also comes when a field is left unedited; textDidEndEditing
    // then finds no transaction and does nothing. The fields share one transaction, which is why a
    // second keystroke must not open another.
    mProductionFields.insert(key, field);
    // The field's binding: an edit opens the transaction, its end writes the value and ends it.
    QObject::connect(field, &QLineEdit::textEdited, [this] {
        if (!mTextEditingTransaction)
            textShouldBeginEditing();
    });
    QObject::connect(field, &QLineEdit::editingFinished, [this, key] { textDidEndEditing(key); });
}

void KXProjectSettingsViewController::awakeFromNib()
{
    // Without a logo view the call leaves mAwake unset, so it can be repeated once the view has
    // been built; after that, further calls add no second observation.
    if (mAwake || !mLogoImageView)
        return;
    mAwake = true;
    mLogoObservation =
        kpObserve(mLogoImageView.data(), QStringLiteral("imageFileURL"), 0, [this](auto&&...) { logoFileDidChange(); });
}

// Looked up afresh on each call, so it follows currentFolder. Null when there is no folder, the
// folder has no project info, or that has no production info; callers must check.
KXProductionInfoRef KXProjectSettingsViewController::productionInfo() const
{
    const KXFolderRef folder = currentFolder();
    const KXProjectInfoRef project = folder ? folder->projectInfo() : KXProjectInfoRef();
    return project ? project->productionInfo() : KXProductionInfoRef();
}

void KXProjectSettingsViewController::updateView()
{
    KXStatisticsViewController::updateView();
    // Loading the view runs the layout, which registers the logo view and the fields. Before that
    // there would be nothing to fill.
    if (!isViewLoaded())
        view();
    const KXProductionInfoRef info = productionInfo();
    if (mLogoImageView) {
        mLogoImageView->setImage(info ? XMFolderImages::logo(*info) : QImage());
    }
    // Without production info the fields are emptied and disabled, so that no text can be typed
    // that has nowhere to go.
    for (const QString& key : productionKeys())
        if (QLineEdit* field = mProductionFields.value(key)) {
            field->setEnabled(info != nullptr);
            field->setText(info ? info->valueForKey(key).toString() : QString());
        }
}

// Answers true even when no transaction could be opened for lack of production info or a context;
// mTextEditingTransaction then stays null, and textDidEndEditing writes nothing.
bool KXProjectSettingsViewController::textShouldBeginEditing()
{
    const KXProductionInfoRef info = productionInfo();
    if (KDManagedObjectContext* context = info ? info->managedObjectContext() : nullptr)
        mTextEditingTransaction = context->beginTransactionWithName(QString());
    return true;
}

void KXProjectSettingsViewController::textDidEndEditing(const QString& key)
{
    const KXProductionInfoRef info = productionInfo();
    QLineEdit* field = mProductionFields.value(key);
    // The value is written while the transaction is still open, so the change belongs to it.
    // Comparing first leaves the info untouched when the text was typed and then restored.
    if (info && field && mTextEditingTransaction && info->valueForKey(key).toString() != field->text())
        info->setValueForKey(field->text(), key);
    if (!mTextEditingTransaction)
        return;
    // Moving empties the member before the transaction ends, so a further editingFinished, such as
    // the one on losing focus after Return, finds nothing left to close.
    const std::shared_ptr<KDManagedObjectTransaction> transaction = std::move(mTextEditingTransaction);
    if (KDManagedObjectContext* context = info ? info->managedObjectContext() : nullptr)
        context->endTransaction(transaction);
}

void KXProjectSettingsViewController::logoFileDidChange()
{
    const KXProductionInfoRef info = productionInfo();
    if (!info || info->logoPath().isEmpty())
        return;
    // An empty path means that the logo was deleted, and it passes the image check on purpose:
    // replaceLogoFile takes it as the order to remove the file.
    const QString dropped = mLogoImageView ? mLogoImageView->imageFilePath() : QString();
    if (!dropped.isEmpty() && !QImageReader(dropped).canRead()) {
        // Not an image: refused, the old logo stays.
        KXLibraryAlerts::beep();
        // The view may already show the refused file; refreshing brings back the logo that is
        // still in force.
        updateView();
        return;
    }
    QString error;
    if (!replaceLogoFile(dropped, info->logoPath(), &error)) {
        KPAlert alert;
        alert.messageText = QStringLiteral("The logo could not be changed.");
        alert.informativeText = error;
        KPPresenter::shared().presentAlert(alert, mLogoImageView ? mLogoImageView->window() : nullptr, [](int) {});
        updateView();
        return;
    }
    // The logo answers the registered image first: register the new one, or none after a Delete.
    XMImageFactory::registerImage(info->posterFilename(), dropped.isEmpty() ? QImage() : QImage(info->logoPath()));
    updateView();
}

// Puts the image at imagePath in the place of logoPath, or removes the logo when imagePath is
// empty. On failure it returns false and gives the reason through error, which may be null.
bool KXProjectSettingsViewController::replaceLogoFile(const QString& imagePath, const QString& logoPath, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (logoPath.isEmpty())
        return fail(QStringLiteral("The project has no place for a logo."));
    if (imagePath.isEmpty()) {
        // A logo that is already gone counts as removed, so deleting twice succeeds.
        if (QFile::exists(logoPath) && !QFile::remove(logoPath))
            return fail(QStringLiteral("The logo could not be removed."));
        return true;
    }
    // Checked here as well as in logoFileDidChange, so that a direct call cannot replace the logo
    // with something unreadable.
    if (!QImageReader(imagePath).canRead())
        return fail(QStringLiteral("The file is not an image."));
    const QFileInfo destination(logoPath);
    if (!QDir().mkpath(destination.absolutePath()))
        return fail(QStringLiteral("The logos folder could not be created."));
    // The copy is made beside the target, "logo.png.new" for "logo.png", so the later rename stays
    // within one folder and need not move data between volumes.
    const QString temporary = destination.absoluteFilePath() + QStringLiteral(".new");
    // QFile::copy refuses to overwrite, so a file left by an interrupted attempt would make every
    // later one fail.
    QFile::remove(temporary);
    if (!QFile::copy(imagePath, temporary))
        return fail(QStringLiteral("The logo could not be copied."));
    // Replaces the old logo in one step, so that it stays until the new one is complete.
    std::error_code renamed;
    // With an error_code the rename reports failure through renamed instead of throwing.
    std::filesystem::rename(std::filesystem::path(temporary.toStdString()), std::filesystem::path(logoPath.toStdString()),
                            renamed);
    if (renamed) {
        // The old logo has not been touched at this point; just the unused copy is cleared away.
        QFile::remove(temporary);
        return fail(QStringLiteral("The logo could not be put in place."));
    }
    return true;
}
