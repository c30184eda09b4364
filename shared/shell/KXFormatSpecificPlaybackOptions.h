#pragma once

#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class KRImportSettings;
class KXPlaybackViewProtocol;
class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;
class QPushButton;

// The options panel of one camera format in the playback controls: it shows the import
// settings of the clip at the playhead and passes the operator's changes to the player, which
// stores them and applies them to every item of its timeline. The base has no layout; its
// setImportSettings() is abstract (an unrecognised-selector error).
class KXFormatSpecificPlaybackOptionsViewController : public KPViewController
{
    KP_OBJECT(KXFormatSpecificPlaybackOptionsViewController)
public:
    ~KXFormatSpecificPlaybackOptionsViewController() override;

    QString nibName() const override { return QString(); }
    // Stores the player and loads the view at once; false when the layout cannot be loaded.
    bool initWithPlaybackController(KXPlaybackViewProtocol* player);

    // Equal settings change nothing; others replace the stored ones and refresh the controls.
    virtual void setImportSettings(const std::shared_ptr<KRImportSettings>& settings);
    std::shared_ptr<KRImportSettings> importSettings() const { return mSettings; }
    KXPlaybackViewProtocol* playbackController() const { return mPlayer; }

    // Brings the controls in line with the settings; counted for tests.
    virtual void updateControls() {}
    int updateControlsCount() const { return mUpdates; }

protected:
    // False when the settings equal the stored ones (nothing stored then).
    bool storeImportSettings(const std::shared_ptr<KRImportSettings>& settings);
    void countUpdate() { ++mUpdates; }

private:
    std::shared_ptr<KRImportSettings> mSettings;
    KXPlaybackViewProtocol* mPlayer = nullptr;
    int mUpdates = 0;
};

// R3D: the decode resolution pop-up; its items carry the resolution divisor (1, 2, 4, 8) as tag.
class KXR3DPlaybackOptionsViewController : public KXFormatSpecificPlaybackOptionsViewController
{
    KP_OBJECT(KXR3DPlaybackOptionsViewController)
public:
    QString nibName() const override { return QStringLiteral("R3DPlaybackOptions"); }
    void setImportSettings(const std::shared_ptr<KRImportSettings>& settings) override;
    void updateControls() override;
    // The pop-up's action: sends the decoder's mode code of the chosen tag.
    void changeDecodeResolution(int tag);

    // 1, 2, 4 or 8 for 'DFRP', 'DHRG', 'DQRG', 'DERG'; 0 for any other code.
    static int tagOfDecodeMode(std::uint32_t mode);
    // The code of a tag above; 0 for any other tag.
    static std::uint32_t decodeModeOfTag(int tag);

    QComboBox* decodeResolutionPopUp() const { return mPopUp; }
    void setDecodeResolutionPopUp(QComboBox* popUp) { mPopUp = popUp; }

private:
    QPointer<QComboBox> mPopUp;
};

// ALEXA and log footage: the bypass-filtering check box, usable only for the colour spaces
// that filtering applies to.
class KXBypassFilteringPlaybackOptionsViewController : public KXFormatSpecificPlaybackOptionsViewController
{
    KP_OBJECT(KXBypassFilteringPlaybackOptionsViewController)
public:
    void setImportSettings(const std::shared_ptr<KRImportSettings>& settings) override;
    void updateControls() override;
    // The check box's action; any other sender is ignored.
    void setBypassFiltering(QObject* sender);

    QAbstractButton* bypassFilteringCheckBox() const { return mCheckBox; }
    void setBypassFilteringCheckBox(QAbstractButton* box) { mCheckBox = box; }

protected:
    virtual bool colorSpaceAllowsBypass(qint64 colorSpace) const = 0;
    virtual qint64 colorSpaceOf(const KRImportSettings& settings) const = 0;
    virtual bool acceptsSettings(const KRImportSettings& settings) const = 0;

private:
    QPointer<QAbstractButton> mCheckBox;
};

class KXAlexaPlaybackOptionsViewController : public KXBypassFilteringPlaybackOptionsViewController
{
    KP_OBJECT(KXAlexaPlaybackOptionsViewController)
public:
    QString nibName() const override { return QStringLiteral("AlexaPlaybackOptions"); }

protected:
    // Colour spaces 1 and 2 only.
    bool colorSpaceAllowsBypass(qint64 colorSpace) const override { return colorSpace == 1 || colorSpace == 2; }
    qint64 colorSpaceOf(const KRImportSettings& settings) const override;
    bool acceptsSettings(const KRImportSettings& settings) const override;
};

class KXLumbrelPlaybackOptionsViewController : public KXBypassFilteringPlaybackOptionsViewController
{
    KP_OBJECT(KXLumbrelPlaybackOptionsViewController)
public:
    QString nibName() const override { return QStringLiteral("KXLumbrelPlaybackOptionsViewController"); }

protected:
    // Every colour space but 0.
    bool colorSpaceAllowsBypass(qint64 colorSpace) const override { return colorSpace != 0; }
    qint64 colorSpaceOf(const KRImportSettings& settings) const override;
    bool acceptsSettings(const KRImportSettings& settings) const override;
};

// ARRIRAW: a menu with the bypass-filtering item (tag 1) and the decode modes 0 to 9 (tags 10
// to 19). The menu is brought up to date each time it opens.
class KXArriRawPlaybackOptionsViewController : public KXFormatSpecificPlaybackOptionsViewController
{
    KP_OBJECT(KXArriRawPlaybackOptionsViewController)
public:
    static constexpr int kBypassTag = 1;
    static constexpr int kFirstModeTag = 10;
    static constexpr int kEndModeTag = 20;

    ~KXArriRawPlaybackOptionsViewController() override;
    QString nibName() const override { return QStringLiteral("KXArriRawPlaybackOptionsViewController"); }
    // Only stores the settings: the menu reads them when it opens.
    void setImportSettings(const std::shared_ptr<KRImportSettings>& settings) override;

    // The menu of bypass and modes, made once.
    QMenu* menu();
    void updateMenu(QMenu* menu);
    // Updates the menu and pops it up under the sender; blocking unless the caller is a test,
    // which may use the menu directly.
    void showMenu(QWidget* sender);
    void changeSettingsFromMenu(QObject* sender);

    QPushButton* resolutionPopUp() const { return mPopUp; }
    void setResolutionPopUp(QPushButton* popUp) { mPopUp = popUp; }

private:
    QPointer<QPushButton> mPopUp;
    std::unique_ptr<QMenu> mMenu;
};
