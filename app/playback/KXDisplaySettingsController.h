#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"
#include "platform/rendering/KRFilterProviding.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <mutex>

class QAbstractButton;
class QSlider;

// Told after every change of a display aid, the channel view or the clipping colours.
class KXDisplaySettingsControllerDelegate
{
public:
    virtual ~KXDisplaySettingsControllerDelegate() = default;
    virtual void didChangeDisplaySettings() = 0;
};

// The player's display aids (focus assist, clipping, false colour, exposure range: at most one
// at a time) and channel view, in a floating panel over the player: a process-wide controller,
// made on first call on the main thread, serving the display-settings filter role. Its filter
// is "CIColorMatrix", "KorvaneClipping" and "KorvaneFocusAssist" in a chain; its parameters are
// computed afresh from the settings at every request (rendering threads ask too). The adjustable
// values live in the user defaults; the aids' on and off states do not. Observable: the nine
// display properties below and "panelIsHidden".
class KXDisplaySettingsController : public KPObject, public KRFilterProviding
{
    KP_OBJECT(KXDisplaySettingsController)
    struct SingletonTag
    {
    };

public:
    static inline const QString kFocusAssist = QStringLiteral("focusAssist");
    static inline const QString kFocusSensitivity = QStringLiteral("focusSensitivity");
    static inline const QString kClipping = QStringLiteral("clipping");
    static inline const QString kFalseColor = QStringLiteral("falseColor");
    static inline const QString kExposureRange = QStringLiteral("exposureRange");
    static inline const QString kClippingWhites = QStringLiteral("clippingWhites");
    static inline const QString kClippingBlacks = QStringLiteral("clippingBlacks");
    static inline const QString kExposureRangeRange = QStringLiteral("exposureRangeRange");
    static inline const QString kExposureRangeLuminance = QStringLiteral("exposureRangeLuminance");
    static const QStringList& displayKeys();

    static KXDisplaySettingsController& sharedController();
    static std::shared_ptr<KXDisplaySettingsController> sharedReference();
    explicit KXDisplaySettingsController(SingletonTag);
    ~KXDisplaySettingsController() override;

    // Writes the missing defaults and reads the stored values into the properties, as the
    // panel's loading does (made again by tests over a fresh defaults file).
    void awakeFromNib();

    KXDisplaySettingsControllerDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXDisplaySettingsControllerDelegate* delegate) { mDelegate = delegate; }

    bool focusAssist() const;
    bool clipping() const;
    bool falseColor() const;
    bool exposureRange() const;
    float focusSensitivity() const;
    float clippingWhites() const;
    float clippingBlacks() const;
    float exposureRangeRange() const;
    float exposureRangeLuminance() const;
    // One of the nine keys: turning an aid on or off turns the other three off, a value is
    // stored under its default, and the delegate is told once.
    void setDisplayValue(const QString& key, const QVariant& value);
    void setFocusAssist(bool on) { setDisplayValue(kFocusAssist, on); }
    void setClipping(bool on) { setDisplayValue(kClipping, on); }
    void setFalseColor(bool on) { setDisplayValue(kFalseColor, on); }
    void setExposureRange(bool on) { setDisplayValue(kExposureRange, on); }
    void setFocusSensitivity(float value) { setDisplayValue(kFocusSensitivity, value); }
    void setClippingWhites(float value) { setDisplayValue(kClippingWhites, value); }
    void setClippingBlacks(float value) { setDisplayValue(kClippingBlacks, value); }

    // 0 all channels, 1 red, 2 green, 3 blue (the buttons' tags).
    int selectedChannel() const;
    void changeChannels(QAbstractButton* sender);
    void setSelectedChannel(int channel);
    void updateChannelButtons();
    // The image names of the RGB, R, G and B buttons for a channel ("…_s.png" the selected one);
    // empty for another channel.
    static QStringList channelButtonImageNames(int channel);

    // "KvnClippingAdjustmentUnitIndexChanged": the four thresholds set to themselves, so that
    // their sliders show them in the new unit; "KvnClippingColorsChanged": the delegate told.
    void updateClippingValues();
    void updateClipping();

    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override;
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override;

    // Hides the panel when it is visible, otherwise shows it.
    void setDisplaySettingsHUD(QObject* sender = nullptr);
    // Whether the operator hid the panel ("visualControlsPanelIsHidden"); the player shows it
    // again on becoming visible unless so.
    bool panelIsHidden() const;
    void showDisplaySettingsPanel(QObject* sender = nullptr);
    void hideDisplaySettingsPanel(QObject* sender = nullptr);
    // Hides the panel with the player, keeping the remembered state.
    void justOrderOutDisplaySettingsPanel();
    bool isPanelVisible() const;
    QWidget* panel();
    QAbstractButton* channelButton(int tag) const;
    QAbstractButton* aidButton(const QString& key) const;
    // The view that receives the player's scope.
    QWidget* analyzeTargetView() const { return mAnalyzeTarget; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    void setPanelIsHidden(bool hidden);
    void buildPanel();
    void tellDelegate();
    void syncControls();

    mutable std::mutex mMutex;
    QVariantMap mValues;
    int mSelectedChannel = 0;
    KXDisplaySettingsControllerDelegate* mDelegate = nullptr;
    QPointer<QWidget> mPanel;
    QPointer<QWidget> mAnalyzeTarget;
    QList<QPointer<QAbstractButton>> mChannelButtons;
    QHash<QString, QPointer<QAbstractButton>> mAidButtons;
    QHash<QString, QPointer<QSlider>> mSliders;
    KPNotificationObservation mUnitObservation;
    KPNotificationObservation mColorsObservation;
    bool mAwake = false;
};

// The panel's content view: a dark rounded body at alphaValue + 0.1 and a lighter title band,
// 17 points high, at alphaValue − 0.5.
class KXDisplaySettingsHUDContentView : public QWidget
{
public:
    static constexpr int kBandHeight = 17;
    explicit KXDisplaySettingsHUDContentView(QWidget* parent = nullptr);
    float alphaValue() const { return mAlphaValue; }
    void setAlphaValue(float alpha) { mAlphaValue = alpha; }
    double bodyOpacity() const { return double(mAlphaValue) + 0.1; }
    double bandOpacity() const { return double(mAlphaValue) - 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float mAlphaValue = 0.8f;
};
