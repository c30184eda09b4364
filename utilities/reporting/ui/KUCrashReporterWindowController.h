#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPWindowController.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <vector>

class KUCrashReporter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The crash-report window (layout "KUCrashReporter") over a KUCrashReporter: the views stand
// in a column whose order and heights the layout gives; the controller shows the visible ones
// stacked from the bottom without gaps, keeping the window's top edge where it is.
class KUCrashReporterWindowController : public KPWindowController
{
    KP_OBJECT(KUCrashReporterWindowController)
public:
    explicit KUCrashReporterWindowController(std::shared_ptr<KUCrashReporter> reporter = nullptr);
    ~KUCrashReporterWindowController() override;

    QString windowNibName() const override { return QStringLiteral("KUCrashReporter"); }
    KUCrashReporter& reporter() const { return *mReporter; }

    // The content's views ordered from bottom to top, as the layout made them.
    const QList<QWidget*>& allSubviews() const { return mAllSubviews; }
    // All but the start-up note (unless shown) and the details (unless shown); a host adds its
    // own.
    virtual QList<QWidget*> visibleSubviews() const;
    void rearrangeSubviews();

    void showReportWindow();
    void toggleReportDetails();
    void sendReport();
    void autofillUserInfo();

    // Outlets, set by the layout.
    QPointer<QWidget> mStartupNoteView;
    QPointer<QLabel> mStartupNoteTextField;
    QPointer<QWidget> mReportDetailsView;
    QPointer<QWidget> userDescriptionView;
    QPointer<QPlainTextEdit> reportSummaryTextView;
    QPointer<QLineEdit> mReporterNameField;
    QPointer<QLineEdit> mReporterEmailField;
    QPointer<QPushButton> mSendButton;
    QPointer<QPushButton> mToggleShowAtStartupButton;
    QPointer<QPushButton> mToggleDetailsButton;
    QPointer<QProgressBar> mSendProgressIndicator;
    QPointer<QLabel> mSendProgressTextField;
    QPointer<QLabel> mApplicationIconView;
    QPointer<QLabel> mApplicationNameField;
    QPointer<QPlainTextEdit> mReportDetailsTextView;

protected:
    void windowDidLoad() override;

private:
    void refresh();

    std::shared_ptr<KUCrashReporter> mReporter;
    QList<QWidget*> mAllSubviews;
    std::vector<KPKeyValueObservation> mObservations;
    bool mRefreshing = false;
};
