/*
 * Builds the crash-report window as a column of sections with given heights and connects it to a
 * KUCrashReporter. Loading sorts the sections by position once; from then on rearrangeSubviews()
 * sets the window's height and places those that visibleSubviews() returns. Typing goes to the
 * reporter's setters, and a change of an observed key runs refresh(), which writes the reporter's
 * state back. refresh() does not restack, so the methods that may change which sections are shown
 * call rearrangeSubviews() themselves.
 */
#include "utilities/reporting/ui/KUCrashReporterWindowController.h"

#include "platform/core/KPBundle.h"
#include "platform/ui/KPLayouts.h"
#include "utilities/reporting/KUCrashReporter.h"
#include "utilities/reporting/KUReportKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWindowWidth = 480;

// A direct child of the window, which is how windowDidLoad() finds it. The window gets no layout
// of its own, so the sections stay where they are put by hand.
QWidget* section(QWidget* content, int height)
{
    auto* view = new QWidget(content);
    view->resize(kWindowWidth, height);
    return view;
}

// The layout: from the top, the application's icon and name, the start-up note, name and
// address, the description, the details and the send row; each a view of its own height.
QWidget* buildCrashReporterLayout(KPResponder& owner)
{
    auto* controller = dynamic_cast<KUCrashReporterWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    // Added up as they go, the sections start at 0, 64, 120, 184, 334 and 464, and the window is
    // 512 high.
    const int heights[] = {64, 56, 64, 150, 130, 48};
    int top = 0;
    QList<QWidget*> views;
    for (int height : heights) {
        QWidget* view = section(window, height);
        view->move(0, top);
        top += height;
        views << view;
    }
    window->resize(kWindowWidth, top);

    auto* header = new QHBoxLayout(views[0]);
    controller->mApplicationIconView = new QLabel(views[0]);
    controller->mApplicationIconView->setFixedSize(48, 48);
    controller->mApplicationNameField = new QLabel(views[0]);
    QFont bold = controller->mApplicationNameField->font();
    bold.setBold(true);
    controller->mApplicationNameField->setFont(bold);
    header->addWidget(controller->mApplicationIconView);
    header->addWidget(controller->mApplicationNameField, 1);

    controller->mStartupNoteView = views[1];
    auto* note = new QHBoxLayout(views[1]);
    controller->mStartupNoteTextField = new QLabel(views[1]);
    controller->mStartupNoteTextField->setWordWrap(true);
    // The placeholders make this a template: windowDidLoad() hands it to the reporter, and
    // refresh() replaces it with the reporter's text.
    controller->mStartupNoteTextField->setText(
        QStringLiteral("<<ApplicationName>> ended unexpectedly last time. A report helps <<ApplicationName>> get better."));
    controller->mToggleShowAtStartupButton = new QPushButton(QStringLiteral("Show at start-up"), views[1]);
    controller->mToggleShowAtStartupButton->setCheckable(true);
    note->addWidget(controller->mStartupNoteTextField, 1);
    note->addWidget(controller->mToggleShowAtStartupButton);

    auto* person = new QVBoxLayout(views[2]);
    auto* nameRow = new QHBoxLayout;
    controller->mReporterNameField = new QLineEdit(views[2]);
    controller->mReporterNameField->setPlaceholderText(QStringLiteral("Name"));
    controller->mReporterEmailField = new QLineEdit(views[2]);
    controller->mReporterEmailField->setPlaceholderText(QStringLiteral("E-mail address"));
    auto* autofill = new QPushButton(QStringLiteral("Fill in"), views[2]);
    QObject::connect(autofill, &QPushButton::clicked, [controller] { controller->autofillUserInfo(); });
    nameRow->addWidget(controller->mReporterNameField);
    nameRow->addWidget(controller->mReporterEmailField);
    nameRow->addWidget(autofill);
    person->addLayout(nameRow);

    controller->userDescriptionView = views[3];
    auto* description = new QVBoxLayout(views[3]);
    description->addWidget(new QLabel(QStringLiteral("What happened?"), views[3]));
    controller->reportSummaryTextView = new QPlainTextEdit(views[3]);
    description->addWidget(controller->reportSummaryTextView, 1);

    controller->mReportDetailsView = views[4];
    auto* details = new QVBoxLayout(views[4]);
    details->addWidget(new QLabel(QStringLiteral("The report also carries:"), views[4]));
    controller->mReportDetailsTextView = new QPlainTextEdit(views[4]);
    controller->mReportDetailsTextView->setReadOnly(true);
    controller->mReportDetailsTextView->setPlainText(
        QStringLiteral("Recent crash logs and run logs, the system profile and the preferences of the application."));
    details->addWidget(controller->mReportDetailsTextView, 1);

    auto* send = new QHBoxLayout(views[5]);
    controller->mToggleDetailsButton = new QPushButton(QStringLiteral("Details"), views[5]);
    QObject::connect(controller->mToggleDetailsButton, &QPushButton::clicked,
                     [controller] { controller->toggleReportDetails(); });
    controller->mSendProgressIndicator = new QProgressBar(views[5]);
    controller->mSendProgressIndicator->setTextVisible(false);
    controller->mSendProgressIndicator->setFixedWidth(80);
    controller->mSendProgressTextField = new QLabel(views[5]);
    controller->mSendButton = new QPushButton(QStringLiteral("Send"), views[5]);
    controller->mSendButton->setDefault(true);
    QObject::connect(controller->mSendButton, &QPushButton::clicked, [controller] { controller->sendReport(); });
    send->addWidget(controller->mToggleDetailsButton);
    send->addWidget(controller->mSendProgressIndicator);
    send->addWidget(controller->mSendProgressTextField, 1);
    send->addWidget(controller->mSendButton);
    return window;
}

// The name has to be the one windowNibName() returns.
const KPLayoutRegistration kCrashReporterLayout("KUCrashReporter", buildCrashReporterLayout);

} // namespace

KUCrashReporterWindowController::KUCrashReporterWindowController(std::shared_ptr<KUCrashReporter> reporter)
    : mReporter(reporter ? std::move(reporter) : std::make_shared<KUCrashReporter>())
{
}

KUCrashReporterWindowController::~KUCrashReporterWindowController()
{
    // The observers call refresh() on this, so they are dropped before any member is destroyed.
    mObservations.clear();
}

void KUCrashReporterWindowController::windowDidLoad()
{
    QWidget* content = window();
    // Direct children give the six sections and not the widgets inside them. With bottom edges at
    // 63, 119, 183, 333, 463 and 511 the send row comes first and the header last. The order is
    // taken now, while the layout's positions still stand, because rearrangeSubviews() moves the
    // views.
    mAllSubviews.clear();
    for (QObject* child : content->children())
        if (auto* view = qobject_cast<QWidget*>(child); view && !view->isWindow())
            mAllSubviews << view;
    // Bottom to top: the lowest bottom edge (the largest y here, y down) first.
    std::stable_sort(mAllSubviews.begin(), mAllSubviews.end(),
                     [](QWidget* a, QWidget* b) { return float(a->geometry().bottom()) > float(b->geometry().bottom()); });
    // Read before refresh() overwrites the label; afterwards the placeholders would be gone.
    if (mStartupNoteTextField)
        mReporter->setStartupNoteTemplate(mStartupNoteTextField->text());

    const QString keys[] = {
        KUReportKeys::reporterName,          KUReportKeys::reporterEmailAddress, KUReportKeys::reportDescription,
        KUReportKeys::windowTitle,           KUReportKeys::startupNoteText,      KUReportKeys::windowVisible,
        KUReportKeys::sendEnabled,           KUReportKeys::sendButtonTitle,      KUReportKeys::progressVisible,
        KUReportKeys::progressIndeterminate, KUReportKeys::progressAnimating,    KUReportKeys::progressValue,
        KUReportKeys::progressText};
    // showDetails() and showStartupNotice() have no key in this list; whoever changes them has to
    // restack.
    for (const QString& key : keys)
        mObservations.push_back(
            kpObserve(mReporter.get(), key, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { refresh(); }));
    // setText() in refresh() does not emit textEdited, so these need no guard, unlike textChanged
    // of the description below.
    QObject::connect(mReporterNameField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReporterName(text); });
    QObject::connect(mReporterEmailField, &QLineEdit::textEdited,
                     [this](const QString& text) { mReporter->setReporterEmailAddress(text); });
    QObject::connect(reportSummaryTextView, &QPlainTextEdit::textChanged, [this] {
        if (!mRefreshing)
            mReporter->setReportDescription(reportSummaryTextView->toPlainText());
    });
    mReporter->setDidLoad(true);
    refresh();
}

// Keeps the bottom-to-top order of mAllSubviews, which rearrangeSubviews() relies on; an override
// has to keep it too.
QList<QWidget*> KUCrashReporterWindowController::visibleSubviews() const
{
    QList<QWidget*> visible;
    for (QWidget* view : mAllSubviews) {
        if (view == mStartupNoteView && !mReporter->showStartupNotice())
            continue;
        if (view == mReportDetailsView && !mReporter->showDetails())
            continue;
        visible << view;
    }
    return visible;
}

// With the note hidden and the details shown the height is 48 + 130 + 150 + 64 + 64 = 456, and the
// views go to y 408, 278, 128, 64 and 0. A hidden view keeps its height, so it can return at full
// size. Without a window nothing happens.
void KUCrashReporterWindowController::rearrangeSubviews()
{
    QWidget* content = window();
    if (!content)
        return;
    const QList<QWidget*> visible = visibleSubviews();
    int height = 0;
    for (QWidget* view : visible)
        height += view->height();
    // The top edge stays: the window grows or shrinks at its bottom.
    const QRect frame = content->geometry();
    content->setGeometry(frame.x(), frame.y(), frame.width(), height);
    // All are hidden first, so a section that has left the visible list does not stay on screen. A
    // view an override adds from outside mAllSubviews is shown below but not hidden here.
    for (QWidget* view : mAllSubviews)
        view->hide();
    // From the bottom up (y down here: the first view ends at the content's bottom edge).
    int bottom = height;
    for (QWidget* view : visible) {
        view->move(0, bottom - view->height());
        view->show();
        bottom -= view->height();
    }
}

void KUCrashReporterWindowController::showReportWindow()
{
    if (!window())
        return;
    // The sections are chosen from the reporter's state, so the reporter prepares first;
    // restacking before show() lets the window appear at its final height.
    mReporter->showReportWindow();
    rearrangeSubviews();
    window()->show();
    window()->raise();
    window()->activateWindow();
}

void KUCrashReporterWindowController::toggleReportDetails()
{
    // The reporter flips first, since visibleSubviews() reads showDetails() from it.
    mReporter->toggleReportDetails();
    rearrangeSubviews();
}

void KUCrashReporterWindowController::sendReport()
{
    mReporter->sendReport();
}

void KUCrashReporterWindowController::autofillUserInfo()
{
    mReporter->autofillUserInfo();
}

void KUCrashReporterWindowController::refresh()
{
    QWidget* content = window();
    // The flag stops a nested call and also tells the description's handler that the text does not
    // come from the user.
    if (!content || mRefreshing)
        return;
    mRefreshing = true;
    const KUCrashReporter& reporter = *mReporter;
    content->setWindowTitle(reporter.windowTitle());
    const QString name = KPBundle::mainBundle().name();
    if (mApplicationNameField)
        mApplicationNameField->setText(name);
    if (mApplicationIconView) {
        const QIcon icon = QApplication::windowIcon();
        mApplicationIconView->setPixmap(icon.pixmap(mApplicationIconView->size()));
    }
    if (mStartupNoteTextField)
        mStartupNoteTextField->setText(reporter.startupNoteText());
    if (mReporterNameField->text() != reporter.reporterName())
        mReporterNameField->setText(reporter.reporterName());
    if (mReporterEmailField->text() != reporter.reporterEmailAddress())
        mReporterEmailField->setText(reporter.reporterEmailAddress());
    // Compared first because setPlainText() would reset the cursor while the user writes.
    if (reportSummaryTextView->toPlainText() != reporter.reportDescription())
        reportSummaryTextView->setPlainText(reporter.reportDescription());
    mSendButton->setEnabled(reporter.sendEnabled());
    mSendButton->setText(reporter.sendButtonTitle());
    mSendProgressIndicator->setVisible(reporter.progressVisible());
    mSendProgressTextField->setVisible(reporter.progressVisible());
    // Without a known amount the bar is busy at 0 to 0 while animating and still otherwise.
    if (reporter.progressIndeterminate())
        mSendProgressIndicator->setRange(0, reporter.progressAnimating() ? 0 : 1);
    else {
        // The range precedes the value, as setValue() ignores a number outside the current range.
        // A progress of 0.25 becomes 250 of 1000, and the cast drops the rest, so 0.9999 gives
        // 999.
        mSendProgressIndicator->setRange(0, 1000);
        mSendProgressIndicator->setValue(int(reporter.progressValue() * 1000));
    }
    mSendProgressTextField->setText(reporter.progressText());
    // Hides but does not show; showReportWindow() does that.
    if (!reporter.windowVisible() && content->isVisible())
        content->hide();
    mRefreshing = false;
}
