#pragma once

#include "app/wizards/KXWizardStepController.h"
#include "platform/core/KPNotificationCenter.h"

#include <QPointer>
#include <memory>

class QLabel;

// The ALEXA look export's second step (layout "KXAlexaLookExportOptions"): the destination folder
// (chosen with "Choose…", kept in "exportAlexaLookPath", "~/Documents" until then) and which of
// the look files and effect templates are written and replaced. It proceeds while at least one
// of the two outputs is on. Output "destinationPath".
class KXAlexaLookExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXAlexaLookExportOptionsWizardStep)

public:
    static inline const QString pathKey = QStringLiteral("exportAlexaLookPath");
    static inline const QString lookFilesKey = QStringLiteral("exportAlexaLookFiles");
    static inline const QString templatesKey = QStringLiteral("exportAlexaLookFilterTemplates");
    static inline const QString overwriteKey = QStringLiteral("exportAlexaLookOverwrite");
    static inline const QString templateOverwriteKey = QStringLiteral("exportAlexaLookFilterTemplateOverwrite");
    static inline const QString destinationPathKey = QStringLiteral("destinationPath");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXAlexaLookExportOptionsWizardStep> create();
    KXAlexaLookExportOptionsWizardStep();
    ~KXAlexaLookExportOptionsWizardStep() override;

    QString destinationPath() const { return mDestinationPath; }
    void setDestinationPath(const QString& path);
    bool overwrite() const;
    // A folder chooser as a sheet on the step's window, starting in the destination.
    void chooseDestinationPath(QObject* sender = nullptr);
    QVariantMap output() const override;
    void evaluateCanProceed();
    void setPathLabel(QLabel* label);

private:
    QString mDestinationPath;
    QPointer<QLabel> mPathLabel;
    KPNotificationObservation mDefaultsObservation;
};
