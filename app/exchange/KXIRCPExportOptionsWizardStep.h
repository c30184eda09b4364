#pragma once

#include "app/wizards/KXWizardStepController.h"

#include <QPointer>
#include <functional>
#include <memory>

class KXLookLUTCreating;
class QCheckBox;
class QLabel;

// The IRCP export's options (layout "KXIRCPExportOptions"): which LUTs the shots name, and
// whether the clips' ALEXA looks are first made into LUTs and installed in the SpeedGrade LUT
// folder. That option is shown off and disabled, with a note, while no LUT creator is installed
// or it cannot make LUTs now, and while the LUT folder setting is empty.
class KXIRCPExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXIRCPExportOptionsWizardStep)

public:
    static inline const QString includeLumbrelKey = QStringLiteral("ircpExportIncludeLumbrel");
    static inline const QString includeCinestyleKey = QStringLiteral("ircpExportIncludeCinestyle");
    static inline const QString includeAlexaLooksKey = QStringLiteral("ircpExportIncludeAlexaLooks");
    static inline const QString convertAlexaLooksKey = QStringLiteral("ircpExportConvertAlexaLooks2LUTs");
    static inline const QString overwriteLUTsKey = QStringLiteral("ircpExportOverwriteExistingAlexaLookLUTs");
    static inline const QString lutFolderPathKey = QStringLiteral("ircpLUTFolderPath");
    static inline const QString noFolderNote = QStringLiteral("Choose the SpeedGrade LUT folder in Preferences ▸ Formats");
    static inline const QString noCreatorNote = QStringLiteral("No look LUT creator is installed");
    static inline const QString unavailableCreatorNote = QStringLiteral("The look LUT creator cannot make LUTs now");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXIRCPExportOptionsWizardStep> create();
    KXIRCPExportOptionsWizardStep();
    ~KXIRCPExportOptionsWizardStep() override;

    // Registers the defaults of the keys above (the LUT folder: "$XDG_DATA_HOME/SpeedGradeNX/LUTs").
    static void registerDefaults();
    // The LUT folder setting with "~" expanded; empty when the operator emptied it.
    static QString lutFolderPath();

    // The class registered for the LUT-creator role, unless a factory is set (tests); null when
    // there is none. Returns the previous factory.
    using CreatorFactory = std::function<std::shared_ptr<KXLookLUTCreating>()>;
    static CreatorFactory setLookLUTCreatorFactory(CreatorFactory factory);
    static std::shared_ptr<KXLookLUTCreating> lookLUTCreator();

    // The output keys mapped to the defaults' values; "convertAlexaLooks2LUTs" only while LUTs
    // can be made. Also "lutFolderPath".
    QVariantMap output() const override;

    // Whether the look LUTs can be made, and the note shown when not. The creator is asked on a
    // worker (it may block); until it answers the option stays disabled.
    bool canCreateLookLUTs() const { return mCanCreate; }
    bool availabilityKnown() const { return mAvailabilityKnown; }
    QString lookLUTNote() const { return mNote; }
    std::shared_ptr<KXLookLUTCreating> creator() const { return mCreator; }
    // Asks again (the step does so when it becomes active).
    void refreshAvailability();

    void becomeActive() override;
    void setOutlets(QCheckBox* convert, QLabel* note, QLabel* folder);

private:
    void applyAvailability(bool available, const QString& note);

    std::shared_ptr<KXLookLUTCreating> mCreator;
    bool mCanCreate = false;
    bool mAvailabilityKnown = false;
    QString mNote;
    quint64 mGeneration = 0;
    QPointer<QCheckBox> mConvertBox;
    QPointer<QLabel> mNoteLabel;
    QPointer<QLabel> mFolderLabel;
    std::shared_ptr<bool> mAlive;
};
