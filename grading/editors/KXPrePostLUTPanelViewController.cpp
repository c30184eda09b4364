/*
 * Reads a 3D LUT from a file into the current CDL grade and draws whatever LUT the grade holds.
 * Loading and clearing only change the grade's lookup tables; an observation of those tables then
 * calls lookupTablesChanged(), which refreshes the curves, the Clear button and the lattice. A
 * change of grade moves the observation to the new proxy and refreshes once by hand. The widgets
 * are made by buildLayout() and configured in viewDidLoad(), and since a grade can arrive before
 * or after that, the refresh checks each widget first.
 */
#include "grading/editors/KXPrePostLUTPanelViewController.h"

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KGEditorsSupport.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/model/KIDAbstractCDLGradeProxy.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/formats/lut/KGScratch3dlLUT.h"
#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "grading/model/ui/KGLatticeViewLayout.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kImportPathKey = QStringLiteral("import3DLUTPath");
// The registered name has to equal the layout name that the constructor passes to its base.
const KPLayoutRegistration kPrePostLUTLayout("KXPrePostLUTPanelView", KXPrePostLUTPanelViewController::buildLayout);

} // namespace

std::shared_ptr<KGCube> kxLatticeWorldForLUT(const std::shared_ptr<KGCube>& current, const KG3DLUT* lut)
{
    // Without data a fresh lattice is returned and the current one is left as it was.
    if (!lut || lut->lutData().isEmpty())
        return KGCube::cubeWithSize(7, 0);
    // The display resample has 7³ entries: a world of another size would refuse it.
    std::shared_ptr<KGCube> world = current && current->cubeSize() == 7 ? current : KGCube::cubeWithSize(7, 0);
    // A reused world is overwritten in place, so whoever else holds it sees the new LUT too.
    world->setSerializedData(lut->lutDataForDisplay());
    return world;
}

KXPrePostLUTPanelViewController::KXPrePostLUTPanelViewController()
    : KXCurveWindowPanel<KXGeneralCDLGradePanelController>(
          QStringLiteral("__KXPrePostLUTPanelViewController_lattice_and_curves__"), QStringLiteral("KXPrePostLUTPanelView"))
{
    // The default is registered before the read, so that a user without a stored index gets it.
    kxRegisterGradeControlPointIndexDefault();
    mGradeControlPointIndex = KPUserDefaults::standardUserDefaults().integerForKey(kgGradeControlPointIndexKey);
    setColor(QColor::fromRgbF(0.635f, 0.807f, 0.97f, 1.0f));
}

KXPrePostLUTPanelViewController::~KXPrePostLUTPanelViewController() = default;

const QMap<qint64, QString>& KXPrePostLUTPanelViewController::presetLUTFileNames()
{
    // The tags have to match those of the pop-up in buildLayout(). A tag found only there is
    // logged by loadPreset3DLUT() and loads nothing.
    static const QMap<qint64, QString> names{
        {0, QStringLiteral("REDgamma2.cube")},      {1, QStringLiteral("REDgamma3.cube")},
        {10, QStringLiteral("SLog1.cube")},         {11, QStringLiteral("SLog2.cube")},
        {20, QStringLiteral("AlexaNeutral.cube")},  {21, QStringLiteral("AlexaLCC.cube")},
        {30, QStringLiteral("CanonCLog_1_1.cube")}, {31, QStringLiteral("CineStyle.cube")},
    };
    return names;
}

QString KXPrePostLUTPanelViewController::presetLUTFolder()
{
    QStringList candidates;
    // With "/a:/b" the candidates are /a/luts, /b/luts and then the folder beside the program.
    // Empty parts are skipped, so an unset variable adds no candidate.
    for (const QString& folder : qEnvironmentVariable("KORVANE_RESOURCE_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates << QDir(folder).filePath(QStringLiteral("luts"));
    candidates << QDir(KPBundle::executableFolder()).filePath(QStringLiteral("../share/korvane/luts"));
    // The first folder that exists wins, whether or not it holds the preset files.
    for (const QString& candidate : std::as_const(candidates))
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    return QString();
}

void KXPrePostLUTPanelViewController::setCurrentGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy)
{
    // Unlike the base setter, this one ignores the proxy already held, so the observation is not
    // rebuilt for nothing.
    if (proxy == currentGradeProxy())
        return;
    // Ended before the base setter lets go of the old proxy, which may be the last hold on it; the
    // observation was made on a plain pointer.
    mTablesObservation.reset();
    KXCurveWindowPanel<KXGeneralCDLGradePanelController>::setCurrentGradeProxy(proxy);
    if (proxy)
        mTablesObservation = kpObserve(proxy.get(), QStringLiteral("lookupTables.description"), 0,
                                       [this](const QString&, KPObject*, const KPKeyValueChange&) { lookupTablesChanged(); });
    // Shows the new grade's tables at once rather than at their next change; with a null proxy it
    // empties the display.
    lookupTablesChanged();
}

QString KXPrePostLUTPanelViewController::lutPosition() const
{
    // The key under which a LUT is stored and removed. Without a CDL proxy the answer is "-10",
    // but the callers check the proxy before they use it.
    const auto proxy = cdlProxy();
    return proxy && proxy->orderString() == QLatin1String("cdl-lut") ? QStringLiteral("10") : QStringLiteral("-10");
}

void KXPrePostLUTPanelViewController::lookupTablesChanged()
{
    const auto proxy = cdlProxy();
    mCube = nullptr;
    if (proxy) {
        // Looks at 10 first and at -10 only if that holds no 3D LUT, without asking for the order.
        // A table of another type fails the cast and counts as none.
        mCube = std::dynamic_pointer_cast<KG3DLUT>(proxy->lookupTableAtPosition(10));
        if (!mCube)
            mCube = std::dynamic_pointer_cast<KG3DLUT>(proxy->lookupTableAtPosition(-10));
    }
    if (mClearButton)
        mClearButton->setEnabled(mCube != nullptr);
    for (int channel = 0; channel < 3; ++channel)
        if (mCurves[channel]) {
            mCurves[channel]->setCurveData(mCube ? mCube->curveDataForChannel(channel) : QByteArray());
            mCurves[channel]->update();
        }
    updateCube();
}

void KXPrePostLUTPanelViewController::updateCube()
{
    if (!mCubeView)
        return;
    mCubeView->setActualWorld(kxLatticeWorldForLUT(mCubeView->actualWorld(), mCube.get()));
    mCubeView->update();
}

bool KXPrePostLUTPanelViewController::load3DLUTFromPath(const QString& path)
{
    // suffix() takes what follows the last dot, so "look.v2.cube" gives "cube". Any other
    // extension leaves lut null and ends in the alert.
    const QString extension = QFileInfo(path).suffix();
    std::shared_ptr<KG3DLUT> lut;
    if (extension == QLatin1String("cube"))
        lut = std::make_shared<KGIridasCubeLUT>();
    else if (extension == QLatin1String("3dl"))
        lut = std::make_shared<KGScratch3dlLUT>();
    const auto proxy = cdlProxy();
    // A reader that succeeds but yields no entries counts as a failure. The result tells whether
    // the file gave a LUT, so it is true even when there is no grade to store it in.
    if (lut && lut->initWithPath(path) && !lut->lutData().isEmpty()) {
        if (proxy && proxy->lookupTables())
            proxy->lookupTables()->setObservableObjectForKey(kpObjectValue(lut), lutPosition());
        return true;
    }
    KPAlert alert;
    alert.style = KPAlertStyle::Critical;
    alert.messageText = QStringLiteral("Couldn't load 3D LUT file!");
    alert.informativeText = QStringLiteral("The file couldn't be opened or is in a wrong format.\n\nSupported formats are "
                                           "Speedgrade .cube with size 32 and 33, Assimilate Scratch .3dl with size 32");
    alert.buttons = {QStringLiteral("OK")};
    // The view is asked for its window only once it is loaded; before that the alert has no
    // parent.
    KPPresenter::shared().runModalAlert(alert, isViewLoaded() ? view()->window() : nullptr);
    return false;
}

void KXPrePostLUTPanelViewController::load3DLUT(QObject*)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Import 3D LUT File (.cube and .3dl)");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {QStringLiteral("cube"), QStringLiteral("3dl")};
    options.directory = defaults.stringForKey(kImportPathKey);
    const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options, isViewLoaded() ? view()->window() : nullptr);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return;
    // Each file goes to the same position, so of several good ones the last stays: with a.cube and
    // b.3dl chosen, the grade ends up with b.3dl. Each file that fails brings its own alert.
    for (const QString& path : result.paths)
        load3DLUTFromPath(path);
    // The folder is remembered even if no file could be loaded; a cancelled panel has returned
    // above and leaves the old one.
    defaults.setString(QFileInfo(result.paths.first()).absolutePath(), kImportPathKey);
}

void KXPrePostLUTPanelViewController::loadPreset3DLUT(qint64 tag, const QString& title)
{
    // Logged before the tag is checked, so an unknown tag is logged as used too.
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("vellicor.cdl.loadPreset.%1").arg(tag));
    // The function returns a reference to one static map, which is what makes this iterator
    // comparable with the constEnd() below.
    const auto name = presetLUTFileNames().constFind(tag);
    if (name == presetLUTFileNames().constEnd()) {
        KU_LOG(0, "error", KGGradingModuleName, QStringLiteral("Unknown preset lut %1 with tag: %2").arg(title).arg(tag));
        return;
    }
    load3DLUTFromPath(QDir(presetLUTFolder()).filePath(*name));
}

void KXPrePostLUTPanelViewController::clear3DLUT(QObject*)
{
    const auto proxy = cdlProxy();
    // Removes only the entry at the position for the current order. The display is not touched
    // here, as it follows through the observation.
    if (proxy && proxy->lookupTables())
        proxy->lookupTables()->removeObservableObjectForKey(lutPosition());
}

QWidget* KXPrePostLUTPanelViewController::buildLayout(KPResponder& owner)
{
    // The layout stores its widgets in the panel's members, so it can serve no other kind of
    // owner.
    auto* panel = dynamic_cast<KXPrePostLUTPanelViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* view = new KIRackViewPanel;
    view->setToolTip(panelTitle());
    view->resize(520, 250);
    const char* names[3] = {"toneMapLUTViewRed", "toneMapLUTViewGreen", "toneMapLUTViewBlue"};
    for (int channel = 0; channel < 3; ++channel) {
        auto* curve = new KGCurveDisplayView(view);
        curve->setObjectName(QString::fromLatin1(names[channel]));
        // The curves start at 8, 84 and 160; each is 70 high, which leaves a gap of 6 and ends the
        // last at 230, inside the panel's 250.
        curve->setGeometry(30, 8 + channel * 76, 96, 70);
        panel->mCurves[channel] = curve;
    }
    // Fills two plain pointers, which do not turn null when Qt deletes the widgets as a QPointer
    // would; teardown() therefore has to clear them.
    QWidget* lattice = kgNewLatticeView(&panel->mCubeView, &panel->mRotateButton);
    lattice->setParent(view);
    lattice->setGeometry(136, 8, 220, 220);
    panel->mLatticeBox = lattice;

    auto* label = new QLabel(view);
    label->setObjectName(QStringLiteral("toneMapLutNameLabel"));
    label->setGeometry(366, 8, 140, 20);
    panel->mNameLabel = label;
    auto* popUp = new QComboBox(view);
    popUp->setObjectName(QStringLiteral("lutPopUpButton"));
    popUp->setGeometry(366, 34, 140, 26);
    // The heading carries an invalid QVariant rather than a number, since 0 is already the tag of
    // a preset.
    popUp->addItem(QStringLiteral("Presets"), QVariant());
    const struct
    {
        qint64 tag;
        const char* title;
    } presets[] = {{0, "RED Gamma 2"},    {1, "RED Gamma 3"}, {10, "S-Log"},       {11, "S-Log2"},
                   {20, "ALEXA Rec 709"}, {21, "ALEXA LCC"},  {30, "Canon C-Log"}, {31, "CineStyle"}};
    for (const auto& preset : presets)
        popUp->addItem(QString::fromLatin1(preset.title), preset.tag);
    // The handler holds a plain panel pointer, and the weak one tells whether the panel still
    // lives. A panel not owned by a shared_ptr has an expired weak pointer from the start, so
    // shared records that case and turns the check off for it.
    const std::weak_ptr<KPObject> weak = panel->weak_from_this();
    QObject::connect(popUp, &QComboBox::activated, popUp, [panel, popUp, weak, shared = !weak.expired()](int index) {
        if ((shared && weak.expired()) || !popUp->itemData(index).isValid())
            return;
        panel->loadPreset3DLUT(popUp->itemData(index).toLongLong(), popUp->itemText(index));
        // Brings the heading back after a choice. activated() is emitted for the user's choices
        // only, so this does not run the handler again.
        popUp->setCurrentIndex(0);
    });
    panel->mPopUp = popUp;
    auto* import = new QPushButton(QStringLiteral("Import…"), view);
    import->setObjectName(QStringLiteral("importButton"));
    import->setGeometry(366, 66, 140, 26);
    kgOnClick(import, panel, &KXPrePostLUTPanelViewController::load3DLUT);
    auto* clear = new QPushButton(QStringLiteral("Clear"), view);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setGeometry(366, 98, 140, 26);
    kgOnClick(clear, panel, &KXPrePostLUTPanelViewController::clear3DLUT);
    panel->mClearButton = clear;

    panel->makeCurveEditWindow(QStringLiteral("LUT Curve"));
    return view;
}

void KXPrePostLUTPanelViewController::viewDidLoad()
{
    if (mCurveEditView) {
        mCurveEditView->setDelegate(this);
        mCurveEditView->setAllowBoundaryEdit(true);
    }
    if (mCubeView) {
        // A first lattice of size 16; updateCube() replaces it, because only a world of size 7 is
        // reused.
        mCubeView->setActualWorld(KGCube::cubeWithSize(16, 0));
        mCubeView->setTransparentBackground(true);
        mCubeView->setLighterAcceleration(true);
        mCubeView->update();
    }
    for (const auto& curve : mCurves)
        if (curve)
            curve->setDefaultCurveData(KGCurveDisplayView::linearToneMapLUTUnsignedShortData());
    if (mClearButton) {
        // Off until lookupTablesChanged() finds a LUT.
        mClearButton->setEnabled(false);
        mClearButton->update();
    }
    // The constructor set the colour before there was a view; setting it again applies it to the
    // loaded one.
    setColor(color());
    // A grade set before the view was loaded is shown now.
    if (cdlProxy())
        lookupTablesChanged();
}

void KXPrePostLUTPanelViewController::teardown()
{
    // The observation and the widgets go before the base teardown, which sets a null proxy through
    // the override above. That runs lookupTablesChanged() once more if a grade was held, and it
    // must find no widget left to draw in.
    mTablesObservation.reset();
    for (auto& curve : mCurves)
        curve = nullptr;
    mNameLabel = nullptr;
    mCubeView = nullptr;
    mRotateButton = nullptr;
    mPopUp = nullptr;
    mClearButton = nullptr;
    mCube = nullptr;
    KXCurveWindowPanel<KXGeneralCDLGradePanelController>::teardown();
}
