/*
 * Declares the controller that joins the window's outlets to a shared reporter: its public calls
 * pass actions on, and windowDidLoad() and refresh() carry values between the two.
 */
#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPWindowController.h"

#include <QPointer>
#include <memory>
#include <vector>

class KUBugReporter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The bug-report window (layout "KUBugReporter") over a KUBugReporter.
class KUBugReporterWindowController : public KPWindowController
{
    KP_OBJECT(KUBugReporterWindowController)
public:
    // A null reporter is replaced by a new one, so reporter() can dereference without a check.
    explicit KUBugReporterWindowController(std::shared_ptr<KUBugReporter> reporter = nullptr);
    ~KUBugReporterWindowController() override;

    QString windowNibName() const override { return QStringLiteral("KUBugReporter"); }
    KUBugReporter& reporter() const { return *mReporter; }

    void showReportWindow();
    // An open panel for one file, starting in the desktop folder.
    void chooseAttachment();
    void sendReport();
    void showReportInMail();

    // Outlets, set by the layout.
    QPointer<QLineEdit> mReporterNameField;
    QPointer<QLineEdit> mReporterEmailField;
    QPointer<QLineEdit> mReportTitleField;
    QPointer<QComboBox> mReportTypePopUp;
    QPointer<QLineEdit> mReportAttachmentField;
    QPointer<QPlainTextEdit> mReportDescriptionTextView;
    // Hidden; these two hold the starting texts for the report types.
    QPointer<QPlainTextEdit> mDefaultBugReportTextView;
    QPointer<QPlainTextEdit> mDefaultFeatureRequestTextView;
    QPointer<QPushButton> mSendButton;
    QPointer<QPushButton> mOpenInMailClientButton;
    QPointer<QProgressBar> mSendProgressIndicator;
    QPointer<QLabel> mSendProgressTextField;

protected:
    void windowDidLoad() override;

private:
    void refresh();

    std::shared_ptr<KUBugReporter> mReporter;
    // Declared after mReporter, so the handles are destroyed before the controller lets go of the
    // reporter.
    std::vector<KPKeyValueObservation> mObservations;
    // True while refresh() writes to the widgets; the description's change handler then keeps
    // quiet.
    bool mRefreshing = false;
};
