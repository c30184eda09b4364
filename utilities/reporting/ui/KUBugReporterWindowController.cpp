/*
 * Builds the bug-report window and keeps its widgets and a KUBugReporter in step. The layout
 * function creates the widgets and stores them in the controller's outlets; windowDidLoad() then
 * needs those outlets to connect both directions. What the user types goes through widget signals
 * to the reporter's setters, and a change of an observed key comes back through refresh(), which
 * copies the reporter's state into the widgets. The reporter holds the state; mRefreshing keeps
 * the copying from being taken for typing.
 */
#include "utilities/reporting/ui/KUBugReporterWindowController.h"

#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "utilities/reporting/KUBugReporter.h"
#include "utilities/reporting/KUReportKeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The owner's type is checked first; another kind of responder gets no window. The widgets belong
// to the returned window by Qt parentage, and the controller's QPointers turn null when they are
// deleted.
QWidget* buildBugReporterLayout(KPResponder& owner)
{
    auto* controller = dynamic_cast<KUBugReporterWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->resize(480, 460);
    auto* column = new QVBoxLayout(window);
    auto* form = new QFormLayout;
    controller->mReporterNameField = new QLineEdit(window);
    controller->mReporterEmailField = new QLineEdit(window);
    controller->mReportTitleField = new QLineEdit(window);
    controller->mReportTypePopUp = new QComboBox(window);
    // The entries are the reporter's own type strings, because refresh() looks the type up by its
    // text and the activated handler passes the text back.
    controller->mReportTypePopUp->addItems({KUBugReporter::kBugReport, KUBugReporter::kFeatureRequest});
    auto* attachmentRow = new QHBoxLayout;
    controller->mReportAttachmentField = new QLineEdit(window);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), window);
    QObject::connect(choose, &QPushButton::clicked, [controller] { controller->chooseAttachment(); });
    attachmentRow->addWidget(controller->mReportAttachmentField, 1);
    attachmentRow->addWidget(choose);
    form->addRow(QStringLiteral("Name:"), controller->mReporterNameField);
    form->addRow(QStringLiteral("E-mail:"), controller->mReporterEmailField);
    form->addRow(QStringLiteral("Title:"), controller->mReportTitleField);
    form->addRow(QStringLiteral("Type:"), controller->mReportTypePopUp);
    form->addRow(QStringLiteral("Attachment:"), attachmentRow);
    column->addLayout(form);
    controller->mReportDescriptionTextView = new QPlainTextEdit(window);
    column->addWidget(controller->mReportDescriptionTextView, 1);

    // The templates: hidden fields whose texts fill the description when the type changes.
    controller->mDefaultBugReportTextView = new QPlainTextEdit(window);
    controller->mDefaultBugReportTextView->setPlainText(QStringLiteral(
        "What did you do?\n\nWhat happened?\n\nWhat did you expect to happen?\n\nCan you make it happen again?\n"));
    controller->mDefaultBugReportTextView->hide();
    controller->mDefaultFeatureRequestTextView = new QPlainTextEdit(window);
    controller->mDefaultFeatureRequestTextView->setPlainText(
        QStringLiteral("What would you like to do?\n\nHow do you do it today?\n\nHow would it help your work on set?\n"));
    controller->mDefaultFeatureRequestTextView->hide();

    auto* buttons = new QHBoxLayout;
    controller->mSendProgressIndicator = new QProgressBar(window);
    controller->mSendProgressIndicator->setTextVisible(false);
    controller->mSendProgressIndicator->setFixedWidth(80);
    controller->mSendProgressIndicator->setRange(0, 0);
    controller->mSendProgressTextField = new QLabel(window);
    controller->mOpenInMailClientButton = new QPushButton(QStringLiteral("Open in Mail"), window);
    QObject::connect(controller->mOpenInMailClientButton, &QPushButton::clicked,
                     [controller] { controller->showReportInMail(); });
    controller->mSendButton = new QPushButton(QStringLiteral("Send"), window);
    controller->mSendButton->setDefault(true);
    QObject::connect(controller->mSendButton, &QPushButton::clicked, [controller] { controller->sendReport(); });
    buttons->addWidget(controller->mSendProgressIndicator);
    buttons->addWidget(controller->mSendProgressTextField, 1);
    buttons->addWidget(controller->mOpenInMailClientButton);
    buttons->addWidget(controller->mSendButton);
    column->addLayout(buttons);
    return window;
}

// Registered during static initialisation. The name has to equal the one windowNibName() returns.
const KPLayoutRegistration kBugReporterLayout("KUBugReporter", buildBugReporterLayout);

} // namespace

// Without a reporter the controller makes its own, so mReporter is non-null from here on and is
// used elsewhere without a check.
KUBugReporterWindowController::KUBugReporterWindowController(std::shared_ptr<KUBugReporter> reporter)
    : mReporter(reporter ? std::move(reporter) : std::make_shared<KUBugReporter>())
{
}

KUBugReporterWindowController::~KUBugReporterWindowController()
{
    // The observers capture this and call refresh(), so their handles go first, while the reporter
    // and the other members still exist.
    mObservations.clear();
}

void KUBugReporterWindowController::windowDidLoad()
{
    // The hidden template fields are read once, here; later edits to them would not reach the
    // reporter.
    mReporter->setDescriptionTemplates(mDefaultBugReportTextView->toPlainText(),
                                       mDefaultFeatureRequestTextView->toPlainText());
    const QString keys[] = {
        KUReportKeys::reporterName,    KUReportKeys::reporterEmailAddress, KUReportKeys::reportTitle,
        KUReportKeys::reportType,      KUReportKeys::reportAttachment,     KUReportKeys::reportDescription,
        KUReportKeys::windowVisible,   KUReportKeys::sendEnabled,          KUReportKeys::openInMailEnabled,
        KUReportKeys::sendButtonTitle, KUReportKeys::progressVisible,      KUReportKeys::progressAnimating,
        KUReportKeys::progressText};
    // One observer for each key, all with the same reaction. A property that refresh() shows but
    // that is absent from this list would stay stale until another key changed.
    for (const QString& key : keys)
        mObservations.push_back(
            kpObserve(mReporter.get(), key, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { refresh(); }));
    // textEdited comes from typing and not from setText(), so what refresh() writes into the line
    // fields does not come back to the reporter.
    QObject::connect(mReporterNameField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReporterName(text); });
    QObject::connect(mReporterEmailField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReporterEmailAddress(text); });
    QObject::connect(mReportTitleField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReportTitle(text); });
    QObject::connect(mReportAttachmentField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReportAttachment(text); });
    QObject::connect(mReportTypePopUp, &QComboBox::activated,
                     [this](int index) { mReporter->setReportType(mReportTypePopUp->itemText(index)); });
    QObject::connect(mReportDescriptionTextView, &QPlainTextEdit::textChanged, [this] {
        // textChanged also fires for setPlainText(), so the flag is needed here: without it the
        // text refresh() writes would be set on the reporter again.
        if (!mRefreshing)
            mReporter->setReportDescription(mReportDescriptionTextView->toPlainText());
    });
    refresh();
}

void KUBugReporterWindowController::showReportWindow()
{
    if (!window())
        return; // the layout failed: the next call tries again
    // The reporter goes first: a refresh() that ran with the window on screen and windowVisible()
    // still false would hide it again.
    mReporter->showReportWindow();
    window()->show();
    window()->raise();
    window()->activateWindow();
}

void KUBugReporterWindowController::chooseAttachment()
{
    KPOpenPanelOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.canCreateDirectories = false;
    options.directory = KUBugReporter::attachmentFolder();
    // The callback holds the reporter and not this, so a result that arrives after the controller
    // is gone still has a valid target. The field follows through the reportAttachment observer.
    const std::shared_ptr<KUBugReporter> reporter = mReporter;
    KPPresenter::shared().presentOpenPanel(options, window(), [reporter](const KPPanelResult& result) {
        if (result.response == KPModalResponseOK && !result.paths.isEmpty())
            reporter->setReportAttachment(result.paths.first());
    });
}

void KUBugReporterWindowController::sendReport()
{
    mReporter->sendReport();
}

void KUBugReporterWindowController::showReportInMail()
{
    mReporter->showReportInMail();
}

void KUBugReporterWindowController::refresh()
{
    QWidget* content = window();
    // Without a window there are no widgets to fill. A nested call, raised while the widgets are
    // being written, returns at once.
    if (!content || mRefreshing)
        return;
    mRefreshing = true;
    const KUBugReporter& reporter = *mReporter;
    auto sync = [](QLineEdit* field, const QString& text) {
        // Equal text is left alone, since setText() would move the cursor to the end while the
        // user types in the middle.
        if (field->text() != text)
            field->setText(text);
    };
    sync(mReporterNameField, reporter.reporterName());
    sync(mReporterEmailField, reporter.reporterEmailAddress());
    sync(mReportTitleField, reporter.reportTitle());
    sync(mReportAttachmentField, reporter.reportAttachment());
    // findText() gives -1 for a type the box does not list; the selection then stays.
    if (const int index = mReportTypePopUp->findText(reporter.reportType()); index >= 0)
        mReportTypePopUp->setCurrentIndex(index);
    // setPlainText() resets the cursor and the undo history, so it runs just for a text that
    // differs.
    if (mReportDescriptionTextView->toPlainText() != reporter.reportDescription())
        mReportDescriptionTextView->setPlainText(reporter.reportDescription());
    mSendButton->setEnabled(reporter.sendEnabled());
    mSendButton->setText(reporter.sendButtonTitle());
    mOpenInMailClientButton->setEnabled(reporter.openInMailEnabled());
    mSendProgressIndicator->setVisible(reporter.progressVisible());
    // A range of 0 to 0 makes Qt show a busy bar; 0 to 1 is a still one.
    mSendProgressIndicator->setRange(0, reporter.progressAnimating() ? 0 : 1);
    mSendProgressTextField->setVisible(reporter.progressVisible());
    mSendProgressTextField->setText(reporter.progressText());
    // Nothing here shows the window again; that is left to showReportWindow().
    if (!reporter.windowVisible() && content->isVisible())
        content->hide();
    mRefreshing = false;
}
