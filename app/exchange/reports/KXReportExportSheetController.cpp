/*
 * Runs the report export sheet, from choosing format and kind to the end of the export. The format
 * and kind live in two enum objects: tabs and radio buttons write to them, and observers on them
 * refresh the widgets, so a change made by code takes the same path as a click. A format change
 * can disable kinds and so move the kind as well. On export the exporter calls back through the
 * delegate methods for the volume and the ticked rows, and then to report the outcome, which
 * closes the sheets or shows an alert.
 */
#include "app/exchange/reports/KXReportExportSheetController.h"

#include "app/exchange/reports/KXReportExportKeys.h"
#include "app/exchange/reports/KXReportExportPanes.h"
#include "app/exchange/formats/KXReportExportViewCSVSeparator.h"
#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "app/browser/KXMainActionServices.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIHUDPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeDatabase>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXReportExportSheetController, KPObject);

namespace {
constexpr int kxTabWidth = 65;
// Height of an area with no pane to show; the header starts both height members at the same 5.
constexpr int kxEmptyAreaHeight = 5;
// The volume pane can be taller than this: a full list of 250, a gap of 4 and 84 for its four
// column rows make 338.
constexpr int kxMaximumInformationHeight = 250;

// Removes what an area shows without deleting the panes' views, which their controllers own.
void kxClearArea(QWidget* area)
{
    QLayout* layout = area->layout();
    // takeAt hands over the layout item, which must be deleted here. Deleting the item does not
    // delete its widget, and a widget without a parent no longer dies with the area.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
        }
        delete item;
    }
}

void kxShowInArea(QWidget* area, QWidget* view)
{
    // Changing the parent hides a widget, so the show() below is needed even for a view that was
    // visible before.
    view->setParent(area);
    area->layout()->addWidget(view);
    view->show();
}

} // namespace

KXReportExportCSVAccessoryViewController::KXReportExportCSVAccessoryViewController()
{
    // Done first, so the escaping key already has its value of true when the check box for it is
    // made below.
    registerDefaults();
    mView = new QWidget;
    mView->setObjectName(QStringLiteral("csvAccessoryView"));
    auto* layout = new QVBoxLayout(mView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Separator:"), mView));
    mSeparatorPopUp = new QComboBox(mView);
    mSeparatorPopUp->setObjectName(QStringLiteral("csvSeparator"));
    const auto separator = KUEnum::create<KXReportExportViewCSVSeparator>(KXReportExportViewCSVSeparatorDefaultsKey);
    // Line breaks are taken out of the names, since each is one line in the pop-up. Items follow
    // the order of the elements, so a pop-up index is also an element index.
    for (const KUEnumElementRef& element : separator->elements())
        mSeparatorPopUp->addItem(QString(element->name()).replace(QLatin1Char('\n'), QString()), element->identifier());
    mSeparatorPopUp->setCurrentIndex(int(separator->selectedIndex()));
    // Connected after the current index is set, so filling the pop-up writes nothing back. The
    // lambda captures nothing: it makes a new enum object on the same defaults key and selects
    // through that.
    QObject::connect(mSeparatorPopUp, &QComboBox::currentIndexChanged, mSeparatorPopUp, [](int index) {
        const auto chosen = KUEnum::create<KXReportExportViewCSVSeparator>(KXReportExportViewCSVSeparatorDefaultsKey);
        chosen->setSelectedIndex(quint64(index));
        KPUserDefaults::standardUserDefaults().synchronize();
    });
    row->addWidget(mSeparatorPopUp, 1);
    layout->addLayout(row);
    mEscaped =
        kpUserDefaultsCheckBox(QStringLiteral("Timecodes as spreadsheet text"), KXReportExportCSVExportEscapedFieldsKey, mView);
    layout->addWidget(mEscaped);
    // updateAccessoryView() takes the area's height from this view before showing it, so the
    // height must be settled here.
    mView->setFixedHeight(mView->sizeHint().height());
}

KXReportExportCSVAccessoryViewController::~KXReportExportCSVAccessoryViewController()
{
    delete mView;
}

void KXReportExportCSVAccessoryViewController::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults(
        {{KXReportExportCSVExportPathKey, QDir::homePath()}, {KXReportExportCSVExportEscapedFieldsKey, true}});
}

KXReportExportProgressController::KXReportExportProgressController()
{
    mWindow = new QWidget;
    mWindow->setWindowTitle(QStringLiteral("Creating Report"));
    auto* layout = new QVBoxLayout(mWindow);
    mProgress = new QProgressBar(mWindow);
    mProgress->setObjectName(QStringLiteral("progressIndicator"));
    // No range: an indeterminate bar that moves while it is shown.
    mProgress->setRange(0, 0);
    layout->addWidget(mProgress);
    layout->addWidget(new QLabel(QStringLiteral("Creating report…"), mWindow));
    mWindow->setFixedWidth(300);
}

KXReportExportProgressController::~KXReportExportProgressController()
{
    delete mWindow;
}

KXReportExportSheetController::KXReportExportSheetController()
{
    mReportsExporter = std::make_unique<KXReportsExporter>();
    // The exporter calls back into this object, so the destructor takes the delegate away again
    // before anything is torn down.
    mReportsExporter->setDelegate(this);
    mFormatTab = KUEnum::create<KXReportExportViewFormatTab>(KXReportExportViewFormatTabDefaultsKey);
    mProgress = std::make_unique<KXReportExportProgressController>();
    mExportType = KUEnum::create<KXReportExportViewExportType>(KXReportExportViewExportTypeDefaultsKey);
    mVolumeDetail = std::make_unique<KXReportExportVolumeDetailViewController>();
    mShootingDayDetail = std::make_unique<KXReportExportShootingDayDetailViewController>();
    // Needs mExportType, whose elements become the radio buttons. setupTabBar() in turn needs the
    // tab bar made here and the formats in mFormatTab.
    buildWindow();
    setupTabBar();
    // Observed only now, because the callbacks use the tab bar, the radio buttons and both areas.
    // The format comes before the kind, since its update may move the kind to another one.
    mFormatObservation = kpObserve(mFormatTab.get(), QStringLiteral("selectedElement"), KPKeyValueObservingOptionInitial,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                       updateUIToCurrentTab();
                                       // The tab bar is set with its signals blocked; otherwise
                                       // the change would come back as a user's choice and set the
                                       // format again.
                                       const QSignalBlocker blocker(mTabBar);
                                       mTabBar->setCurrentIndex(int(mFormatTab->selectedIndex()));
                                   });
    mTypeObservation =
        kpObserve(mExportType.get(), QStringLiteral("selectedElement"), KPKeyValueObservingOptionInitial,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { updateUIToCurrentExportType(); });
}

KXReportExportSheetController::~KXReportExportSheetController()
{
    // The observers go first, so that no callback reaches the widgets while they are being taken
    // apart.
    mFormatObservation.reset();
    mTypeObservation.reset();
    mReportsExporter->setDelegate(nullptr);
    // The areas give the panes' views back before the window goes (a window taken over and
    // deleted by its holder took the areas and the views with it).
    if (mHudWindow) {
        // The area pointers are plain children of the window and are valid only while it lives,
        // hence the check above. Once emptied, the areas leave each pane's view to be deleted by
        // its own controller.
        kxClearArea(mInformationView);
        kxClearArea(mAccessoryView);
        delete mHudWindow;
    }
}

QWidget* KXReportExportSheetController::window()
{
    return mHudWindow;
}

void KXReportExportSheetController::buildWindow()
{
    mHudWindow = new KIHUDPanel;
    mHudWindow->setObjectName(QStringLiteral("reportExportSheet"));
    mHudWindow->setWindowTitle(QStringLiteral("Export Reports"));
    mHudWindow->setBottomBackgroundColor(
        KIColorizer::colorForIdentifier(QStringLiteral("modalSheet.background")).value<QColor>());
    auto* layout = new QVBoxLayout(mHudWindow);
    layout->setContentsMargins(12, 12, 12, 12);
    mTabBar = new QTabBar(mHudWindow);
    mTabBar->setObjectName(QStringLiteral("tabBar"));
    mTabBar->setExpanding(false);
    mTabBar->setDrawBase(false);
    mTabBar->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(kxTabWidth));
    layout->addWidget(mTabBar, 0, Qt::AlignHCenter);
    mExplanatoryText = new QLabel(mHudWindow);
    mExplanatoryText->setObjectName(QStringLiteral("explanatoryText"));
    mExplanatoryText->setWordWrap(true);
    mExplanatoryText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(mExplanatoryText);
    mRadioGroup = new QButtonGroup(mHudWindow);
    auto* radios = new QVBoxLayout;
    int index = 0;
    // The button id, the position in mRadios and the element's index in the enum are the same
    // number; the toggle handler and updateUIToCurrentExportType() both depend on that.
    for (const KUEnumElementRef& kind : mExportType->elements()) {
        auto* radio = new QRadioButton(kind->name(), mHudWindow);
        mRadioGroup->addButton(radio, index++);
        mRadios.append(radio);
        radios->addWidget(radio);
    }
    // The kind follows the radio button that turns on, however it does: a click, the arrow keys,
    // or an assistive technology's toggle (which checks it without a click).
    QObject::connect(mRadioGroup, &QButtonGroup::idToggled, mHudWindow, [this](int id, bool checked) {
        if (checked && !mUpdatingRadios)
            mExportType->setSelectedIndex(quint64(id));
    });
    layout->addLayout(radios);
    mInformationView = new QWidget(mHudWindow);
    mInformationView->setObjectName(QStringLiteral("exportTypeInformationView"));
    (new QVBoxLayout(mInformationView))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mInformationView);
    mAccessoryView = new QWidget(mHudWindow);
    mAccessoryView->setObjectName(QStringLiteral("exportFormatAccessoryView"));
    (new QVBoxLayout(mAccessoryView))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mAccessoryView);
    layout->addStretch(1);
    layout->addWidget(
        kpUserDefaultsCheckBox(QStringLiteral("Leave out residual files"), KXReportExportIgnoreResidualsKey, mHudWindow));
    layout->addWidget(
        kpUserDefaultsCheckBox(QStringLiteral("Show production information"), KXReportExportShowProductionInfoKey, mHudWindow));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancelButton = new QPushButton(QStringLiteral("Cancel"), mHudWindow);
    mExportButton = new QPushButton(QStringLiteral("Export"), mHudWindow);
    mExportButton->setDefault(true);
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mExportButton);
    layout->addLayout(buttons);
    // The window is the context of these connections, so they end with it even if a holder deletes
    // it before this controller.
    QObject::connect(mCancelButton, &QPushButton::clicked, mHudWindow, [this] { cancel(); });
    QObject::connect(mExportButton, &QPushButton::clicked, mHudWindow, [this] { exportReport(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), mHudWindow);
    QObject::connect(escape, &QShortcut::activated, mHudWindow, [this] { cancel(); });
    mHudWindow->setFixedWidth(460);
}

void KXReportExportSheetController::setupTabBar()
{
    // Adding the first tab to an empty bar makes it current, so signals stay off while the bar is
    // filled. The connection is also made only after the stored format is selected.
    const QSignalBlocker blocker(mTabBar);
    const std::vector<KUEnumElementRef> formats = mFormatTab->elements();
    // Tabs are added in element order, so a tab's index can be used directly as the format's
    // index.
    for (int i = 0; i < int(formats.size()); ++i) {
        const int tab = mTabBar->addTab(iconForElement(formats[size_t(i)]), formats[size_t(i)]->name());
        mTabBar->setTabToolTip(tab, formats[size_t(i)]->name());
        mTabBar->setTabData(tab, i);
    }
    mTabBar->setCurrentIndex(int(mFormatTab->selectedIndex()));
    // Only a selection the user makes changes the format; code sets the index with signals off.
    QObject::connect(mTabBar, &QTabBar::currentChanged, mHudWindow,
                     [this](int index) { mFormatTab->setSelectedIndex(quint64(index)); });
}

void KXReportExportSheetController::showWindow()
{
    updateUIToCurrentTab();
    if (mHudWindow)
        mHudWindow->show();
}

bool KXReportExportSheetController::isVolumesRoot() const
{
    // Read afresh on each call, so the enablement follows the folder current at the time of the
    // update, while the volume list was filled when the controller was made.
    const KXFolderRef folder = KXMainActionServices::selectionController()->currentFolder();
    return folder && folder->isVolumesRootFolder();
}

void KXReportExportSheetController::updateUIToCurrentTab()
{
    mExplanatoryText->setText(explanatoryTextForIdentifier(mFormatTab->selectedIdentifier()));
    updateReportTypesEnablement();
    updateAccessoryView();
}

void KXReportExportSheetController::updateReportTypesEnablement()
{
    // Disabling a button can also change the selected kind. Enabling one only makes it available:
    // after a switch to CSV and back, shooting day can be chosen again but is not reselected.
    for (QRadioButton* cell : mRadios) {
        if (radioButtonCellShouldBeEnabled(cell))
            cell->setEnabled(true);
        else
            disableRadionButtonCell(cell);
    }
}

bool KXReportExportSheetController::radioButtonCellShouldBeEnabled(const QRadioButton* cell) const
{
    // Buttons are matched by their text, which must stay equal to the kind's name. At the volumes
    // root only the volume kind is on, whatever the format; in other folders every kind is on,
    // except shooting day under CSV.
    const QString title = cell->text();
    if (title == KXReportExportViewExportType::shootingDay()->name() &&
        mFormatTab->selectedElement() == KXReportExportViewFormatTab::csv())
        return false;
    if (title == KXReportExportViewExportType::volume()->name())
        return true;
    return !isVolumesRoot();
}

void KXReportExportSheetController::disableRadionButtonCell(QRadioButton* cell)
{
    // The kind is moved away before its button is turned off, to the first one allowed. The volume
    // kind is allowed in every case, so the search finds one as long as that kind has a button.
    if (cell->text() == mExportType->selectedName()) {
        for (int i = 0; i < mRadios.size(); ++i) {
            if (radioButtonCellShouldBeEnabled(mRadios[i])) {
                mExportType->setSelectedIndex(quint64(i));
                break;
            }
        }
    }
    // Turned off outside the exclusive group's rule, then disabled.
    mUpdatingRadios = true;
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // this one call. The update flag is raised only after the kind has moved, because
    // updateUIToCurrentExportType() lowers the same flag when it ends.
    mRadioGroup->setExclusive(false);
    cell->setChecked(false);
    mRadioGroup->setExclusive(true);
    mUpdatingRadios = false;
    cell->setEnabled(false);
}

void KXReportExportSheetController::updateAccessoryView()
{
    kxClearArea(mAccessoryView);
    QWidget* view = nullptr;
    if (mFormatTab->selectedElement() == KXReportExportViewFormatTab::csv()) {
        // Made the first time CSV is shown and then kept, so csvAccessoryViewController() is null
        // until that happens. Later visits to the tab show the same view again.
        if (!mCSVAccessory)
            mCSVAccessory = std::make_unique<KXReportExportCSVAccessoryViewController>();
        view = mCSVAccessory->view();
    }
    // The view has a fixed height, so it can be read while the view is still hidden and without a
    // parent.
    mAccessoryHeight = view ? view->height() : kxEmptyAreaHeight;
    mAccessoryView->setFixedHeight(mAccessoryHeight);
    if (view)
        kxShowInArea(mAccessoryView, view);
}

void KXReportExportSheetController::updateUIToCurrentExportType()
{
    // The radio buttons follow the kind.
    mUpdatingRadios = true;
    // A disabled button is left unchecked even if its kind is selected. The flag around this keeps
    // the check from being written back to mExportType as a new choice.
    const int selected = int(mExportType->selectedIndex());
    if (selected >= 0 && selected < mRadios.size() && mRadios[selected]->isEnabled())
        mRadios[selected]->setChecked(true);
    mUpdatingRadios = false;
    kxClearArea(mInformationView);
    QWidget* view = nullptr;
    const KUEnumElementRef kind = mExportType->selectedElement();
    if (kind == KXReportExportViewExportType::volume())
        view = mVolumeDetail->view();
    else if (kind == KXReportExportViewExportType::shootingDay())
        view = mShootingDayDetail->view();
    // The shooting-day pane gives 124 for its six rows. The volume pane gives 95 + 4 + 84 = 183
    // with five volumes, while with fourteen its 338 is cut to 250. Other kinds have no pane and
    // get 5.
    mInformationHeight = view ? std::min(view->height(), kxMaximumInformationHeight) : kxEmptyAreaHeight;
    mInformationView->setFixedHeight(mInformationHeight);
    if (view)
        kxShowInArea(mInformationView, view);
    // The area's height has just changed, so the window is fitted to its contents again.
    if (mHudWindow)
        mHudWindow->adjustSize();
}

QString KXReportExportSheetController::explanatoryTextForIdentifier(const QString& identifier)
{
    if (identifier == QStringLiteral("format_csv"))
        return QStringLiteral("Create a CSV document that can be viewed and edited with a spreasheet application or can be "
                              "processed with other applications. Clip reports will show the same columns as the current "
                              "clip table layout.");
    if (identifier == QStringLiteral("format_xml"))
        return QStringLiteral("Create a XML document that can be viewed and edited with a XML application or can be "
                              "processed with other applications.");
    if (identifier == QStringLiteral("format_html"))
        return QStringLiteral("Create a HTML document that can be viewed in a web browser. Clip reports will show the same "
                              "columns as the current clip table layout.");
    if (identifier == QStringLiteral("format_pdf"))
        return QStringLiteral("Create a PDF document that can be viewed and edited with a PDF application, or viewed in a "
                              "web browser. Clip reports will show the same columns as the current clip table layout.");
    if (identifier == QStringLiteral("format_print"))
        return QStringLiteral("Print a document. The document will show the same columns as the current clip table layout.");
    // An identifier not listed above gives an empty text, which leaves the label blank.
    return QString();
}

QIcon KXReportExportSheetController::iconForElement(const KUEnumElementRef& element)
{
    // The printer icon depends on the machine: without an available printer the tab has only its
    // name.
    if (element == KXReportExportViewFormatTab::print())
        return QPrinterInfo::availablePrinters().isEmpty() ? QIcon() : QIcon::fromTheme(QStringLiteral("printer"));
    QString extension;
    if (element == KXReportExportViewFormatTab::csv())
        extension = QStringLiteral("csv");
    else if (element == KXReportExportViewFormatTab::xml())
        extension = QStringLiteral("xml");
    else if (element == KXReportExportViewFormatTab::html())
        extension = QStringLiteral("html");
    else if (element == KXReportExportViewFormatTab::pdf())
        extension = QStringLiteral("pdf");
    else
        return QIcon();
    // Matching by extension looks at the name alone, so no such file has to exist. If the theme
    // lacks the type's own icon, the generic one for its family is used.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("report.") + extension, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

void KXReportExportSheetController::exportReport()
{
    // One export at a time: a second click does nothing until the completion has cleared the flag.
    if (mExporting)
        return;
    // Flag and progress sheet are in place before the exporter starts, since its completion clears
    // the one and closes the other.
    mExporting = true;
    KPPresenter::shared().beginSheet(mProgress->window(), mHudWindow, [](int) {});
    // Returns at once; the completion below ends the progress sheet.
    mReportsExporter->generateReportWithReportType(*mExportType, *mFormatTab);
}

void KXReportExportSheetController::cancel()
{
    // The sheet cannot be dismissed during an export, by button or by Escape, so it is still there
    // for the completion to close or to put an alert on.
    if (mExporting || !mHudWindow)
        return;
    KPPresenter::shared().endSheet(mHudWindow, KPModalResponseCancel);
}

KXVolumeRef KXReportExportSheetController::reportsExporterWantsVolumeToBeExported(KXReportsExporter&)
{
    // Answers whatever the selected kind is, and gives null when no volume is offered or chosen.
    return mVolumeDetail->volumeToExport();
}

std::optional<QStringList> KXReportExportSheetController::reportsExporterWantsVisibleInformation(KXReportsExporter&)
{
    // An empty list and no list differ: the first means that the user unticked every row, the
    // second that the selected kind has no rows to tick.
    const KUEnumElementRef kind = mExportType->selectedElement();
    if (kind == KXReportExportViewExportType::volume())
        return mVolumeDetail->visibleInformationViewController().visibleInformationIdentifiersToExport();
    if (kind == KXReportExportViewExportType::shootingDay())
        return mShootingDayDetail->visibleInformationIdentifiersToExport();
    return std::nullopt;
}

void KXReportExportSheetController::reportsExporterDidFinishWithSucess(KXReportsExporter&, bool success,
                                                                       const KXReportOutcome& outcome)
{
    // Cleared before any outcome is handled, so that after a failure or a cancel the sheet accepts
    // Export and Cancel again.
    mExporting = false;
    // The progress sheet lies over the report sheet and is closed first. It is only hidden, not
    // deleted, so the next export can show it again.
    if (mProgress->window()) {
        KPPresenter::shared().endSheet(mProgress->window(), success ? KPModalResponseOK : KPModalResponseCancel);
        mProgress->window()->hide();
    }
    if (success) {
        if (mHudWindow)
            KPPresenter::shared().endSheet(mHudWindow, KPModalResponseOK);
        return;
    }
    // Of the unsuccessful outcomes only a failure is announced; for the others the report sheet
    // just stays open with its choices.
    if (outcome.state != KXReportOutcome::State::Failed)
        return;
    KPAlert alert;
    alert.messageText = QStringLiteral("The report could not be created");
    alert.informativeText = outcome.reason;
    alert.style = KPAlertStyle::Critical;
    KPPresenter::shared().presentAlert(alert, mHudWindow, [](int) {});
}
