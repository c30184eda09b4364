/*
 * Shows the current video version and its clip as an outline of key and value rows, and opens an
 * edit panel for the rows that can be changed. The layout block builds the outline, and its model
 * asks the pane for keys and values instead of holding any. The fixed root row table and the
 * pane's key lists decide which section a key is in, and from that its label, its key path and its
 * panel. Changes in the selection are gathered into one reload per event loop turn. Editing starts
 * from the selected row, so callers must select a row before calling edit().
 */
#include "app/info/KXGeneralInformationViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXInfoKeys.h"
#include "app/info/KXInfoPanelCells.h"
#include "app/info/KXShutterNumberFormatter.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "app/shell/KXColorspaceFormatter.h"
#include "app/shell/KXShellImages.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDTransactionGuard.h"
#include "model/KXCameraInfo.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNumberFormatter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

KP_REGISTER_CLASS(KXGeneralInformationViewController, KPViewController);

namespace {

// The column numbers are also the model's column bounds: index() rejects anything above
// kxColumnButton, and columnCount() must stay one more than it.
constexpr int kxColumnKey = 0;
constexpr int kxColumnValue = 1;
constexpr int kxColumnButton = 2;
constexpr int kxRootRows = 9;
constexpr int kxSeparatorHeight = 24;
constexpr int kxRowHeight = 16;
const QString kxVersionInfoSeparator = QStringLiteral("Version Info");
const QString kxClipInfoSeparator = QStringLiteral("Clip Info");
// The trailing dot matters: the prefix is joined straight to a key and later removed to get a path
// relative to the clip.
const QString kxClipPrefix = QStringLiteral("videoClip.");

// The root rows: a separator title, or a section with its title and expansion default.
struct KXGeneralRootRow
{
    // None marks a separator. Such a row has no keys, no children and a null defaultsKey, so its
    // expansion is never stored.
    KXGeneralInfoSection section;
    const char* title;
    const char* defaultsKey;
};
// The position in this table is the row number used everywhere. updateInfoSectionExpansion() names
// the rows as literals, and a child index stores its parent's position, so moving an entry means
// changing those literals too.
const std::array<KXGeneralRootRow, kxRootRows> kxRootRowTable{{
    {KXGeneralInfoSection::None, "Version Info", nullptr},
    {KXGeneralInfoSection::Edit, "Edit", "infoOutlineViewVideoVersionInfosExpanded"},
    {KXGeneralInfoSection::None, "Clip Info", nullptr},
    {KXGeneralInfoSection::Clip, "Clip", "infoOutlineViewClipInfosExpanded"},
    {KXGeneralInfoSection::Timecode, "Timecode", "infoOutlineViewTimecodeInfosExpanded"},
    {KXGeneralInfoSection::Exposure, "Exposure", "infoOutlineViewExposureInfosExpanded"},
    {KXGeneralInfoSection::Production, "Production", "infoOutlineViewProductionInfosExpanded"},
    {KXGeneralInfoSection::Camera, "Camera", "infoOutlineViewCameraInfosExpanded"},
    {KXGeneralInfoSection::Format, "Format", "infoOutlineViewFileInfosExpanded"},
}};

// The keys the edit road changes, in the order it lists them.
const QStringList& kxEditableKeys()
{
    // Membership in this list decides whether a row shows the edit button and whether an edit
    // request opens a panel or a read-only editor. observeSelection() also watches each of these
    // keys. A key added here needs a branch in edit() as well, or its button does nothing.
    static const QStringList keys{
        QStringLiteral("name"),
        QStringLiteral("caption"),
        QStringLiteral("scene"),
        QStringLiteral("shot"),
        QStringLiteral("take"),
        QStringLiteral("director"),
        QStringLiteral("production"),
        QStringLiteral("producer"),
        QStringLiteral("cinematographer"),
        QStringLiteral("cameraAssistant"),
        QStringLiteral("location"),
        QStringLiteral("camera"),
        QStringLiteral("shootingDate"),
        QStringLiteral("reelName"),
        QStringLiteral("asa"),
        QStringLiteral("whitepointKelvinString"),
        QStringLiteral("whitepointCCShift"),
        QStringLiteral("colorSpaceString"),
        QStringLiteral("processingInfo.anamorphicModeString"),
        QStringLiteral("processingInfo.flipModeString"),
        QStringLiteral("fStopString"),
        QStringLiteral("shutterLongString"),
        QStringLiteral("sensorFps"),
        QStringLiteral("lens"),
        QStringLiteral("lookName"),
        QStringLiteral("filter"),
        QStringLiteral("startTC"),
        QStringLiteral("inPointTC"),
        QStringLiteral("outPointTC"),
    };
    return keys;
}

// The two timecode panel layouts: in and out points, start timecode.
const std::array<QString, 2> kxTimecodeLayouts{QStringLiteral("KXTimecodeNonSequentialEditPanel"),
                                               QStringLiteral("KXTimecodeEditPanel")};

// A null pointer becomes an invalid variant and not a variant that holds a null object, so callers
// can test for "no object" with isValid().
QVariant kxObjectValue(const std::shared_ptr<KPObject>& object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}

QVariant kxSafeValue(const QVariant& target, const QString& keyPath)
{
    // The model asks for values while the view paints, so a missing key has to end as a blank cell
    // and not as an exception passing through Qt.
    try {
        return kpValueForKeyPath(target, keyPath);
    } catch (...) {
        // A clip without the extension keys, or a key its class does not know: no value.
        return QVariant();
    }
}

QString kxDisplayText(const QVariant& value)
{
    // No value and a null value both give empty text, so the row stays visible with a blank value
    // cell.
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDateTime)
        return KPDateFormatter::stringWithStyles(value.toDateTime(), KPDateFormatterStyle::Medium,
                                                 KPDateFormatterStyle::Short);
    // Ten significant digits without trailing zeros: 24.0 reads "24", 23.976 reads "23.976", and
    // rounding noise such as 0.30000000000000004 reads "0.3".
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 10);
    return value.toString();
}

// The standard ascending comparison of two list values: numbers by value, anything else as text.
bool kxAscending(const QVariant& a, const QVariant& b)
{
    // Text that parses as a number counts as one. "800" comes before "1600" here, while a text
    // comparison would put "1600" first. If just one side is a number, both are compared as text.
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x < y;
    return a.toString() < b.toString();
}

// An empty minimum is passed on as it is, for values that may go below zero.
std::shared_ptr<KPNumberFormatter> kxDecimalFormatter(int maximumFractionDigits, std::optional<double> minimum)
{
    auto formatter = std::make_shared<KPNumberFormatter>();
    formatter->setMaximumFractionDigits(maximumFractionDigits);
    formatter->setMinimum(minimum);
    return formatter;
}

// The outline's items: nine root rows, the section rows' keys below them. A child's internal
// id is its root row + 1.
class KXGeneralInformationOutlineModel : public QAbstractItemModel
{
public:
    explicit KXGeneralInformationOutlineModel(KXGeneralInformationViewController& pane, QObject* parent)
        : QAbstractItemModel(parent), mPane(pane)
    {
    }

    // Encodes the two levels in the internal id: 0 for a root row, the parent's row + 1 for a key
    // row. The third key of Clip, which is root row 3, gets row 2 and id 4, and parent() turns 4
    // back into root row 3. The + 1 keeps the children of root row 0 apart from root rows.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (column < 0 || column > kxColumnButton || row < 0)
            return {};
        if (!parent.isValid())
            return row < kxRootRows ? createIndex(row, column, quintptr(0)) : QModelIndex();
        // Key rows have no children, so the tree ends at the second level.
        if (parent.internalId() != 0)
            return {};
        // Separators, and sections whose key list is not set yet, give null here and so have no
        // child indexes.
        const QStringList* keys = mPane.sectionKeysAtRootRow(parent.row());
        if (!keys || row >= keys->size())
            return {};
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // The parent is given in column 0, because rowCount() and hasChildren() hang children on
        // that column alone, as Qt's tree views expect.
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return kxRootRows;
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        const QStringList* keys = mPane.sectionKeysAtRootRow(parent.row());
        return keys ? int(keys->size()) : 0;
    }
    int columnCount(const QModelIndex&) const override { return 3; }
    bool hasChildren(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return true;
        // Tests the list pointer and not its size, so a section with an empty key list still
        // counts as expandable while rowCount() says 0.
        return parent.internalId() == 0 && parent.column() == 0 && mPane.sectionKeysAtRootRow(parent.row());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Section rows cannot be selected, so edit() does not meet them in the selection.
        // Separators fall through to the selectable flags below, and edit() stops at them because
        // their title is not an editable key.
        if (isSectionRow(index))
            return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Edit requests on a value reach the pane, which opens a panel or a read-only editor.
        if (index.column() == kxColumnValue && index.internalId() != 0)
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const bool section = isSectionRow(index);
        // Root rows are either sections or separators, so a root row that is no section must be a
        // separator.
        const bool separator = index.internalId() == 0 && !section;
        switch (role) {
        case Qt::SizeHintRole:
            // The height is the part that counts: the delegate's sizeHint() takes it from here and
            // keeps the width its cell worked out, so the -1 is not used there.
            return QSize(-1, separator ? kxSeparatorHeight : kxRowHeight);
        case KXInfoPanelOutlineView::KXInfoPanelItemRole:
            // The answer also tells the row kinds apart: a separator gives its title, a section
            // row an invalid value, and a key row its key.
            return index.column() == kxColumnKey ? mPane.itemForIndex(index) : QVariant();
        default:
            break;
        }
        if (separator)
            return {};
        if (section)
            return sectionData(index, role);
        // itemForIndex() looks at the row and the internal id but not at the column, so the three
        // cells of a row share one key.
        const QString key = mPane.itemForIndex(index).toString();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            // The key cell has no tooltip. The value cell repeats its text as the tooltip, which
            // helps when the column is too narrow for it.
            if (index.column() == kxColumnKey)
                return role == Qt::ToolTipRole ? QVariant() : QVariant(mPane.niceKeyForItem(key) + QLatin1Char(':'));
            if (index.column() == kxColumnValue)
                return kxDisplayText(mPane.valueForItem(key));
            return {};
        case Qt::DecorationRole:
            // Only editable rows show their edit button.
            if (index.column() == kxColumnButton && mPane.editableKeys().contains(key))
                return editIcon();
            return {};
        case Qt::FontRole:
            return font(false);
        case Qt::ForegroundRole:
            return index.column() == kxColumnKey ? keyColour() : QColor(Qt::white);
        default:
            return {};
        }
    }
    bool setData(const QModelIndex&, const QVariant&, int) override
    {
        // The in-place editor is read-only: its values never come back.
        return false;
    }

    void reload()
    {
        // The rows stay; every value is asked again, and the expansion stays as it is.
        Q_EMIT dataChanged(index(0, 0, {}), index(kxRootRows - 1, kxColumnButton, {}));
        for (int row = 0; row < kxRootRows; ++row) {
            // dataChanged can only span rows under one parent, so the root rows and each section's
            // rows need a signal of their own.
            const QModelIndex parent = index(row, 0, {});
            const int count = rowCount(parent);
            // An empty section has no last row: count - 1 would be -1 and index() would return an
            // invalid index for the signal.
            if (count > 0)
                Q_EMIT dataChanged(index(0, 0, parent), index(count - 1, kxColumnButton, parent));
        }
    }

    // Needs a valid index. An invalid one also has internal id 0 but row -1, which lies outside
    // the table, so callers check validity first.
    static bool isSectionRow(const QModelIndex& index)
    {
        return index.internalId() == 0 && kxRootRowTable[size_t(index.row())].section != KXGeneralInfoSection::None;
    }

private:
    QVariant sectionData(const QModelIndex& index, int role) const
    {
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == kxColumnKey ? QString::fromLatin1(kxRootRowTable[size_t(index.row())].title) : QString();
        case Qt::FontRole:
            return font(true);
        case Qt::ForegroundRole:
            return keyColour();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return {};
        }
    }
    static QFont font(bool bold)
    {
        QFont font;
        font.setPointSize(11);
        font.setBold(bold);
        return font;
    }
    // White with its brightness lowered by a quarter.
    static QColor keyColour() { return QColor::fromRgbF(0.75f, 0.75f, 0.75f); }
    static const QIcon& editIcon()
    {
        // Loaded on the first call and then shared. A function static also keeps the icon from
        // being built during static initialisation, before the GUI application exists.
        static const QIcon icon(kxShellImageNamed(QStringLiteral("editicon_d.png")));
        return icon;
    }

    KXGeneralInformationViewController& mPane;
};

// A section row's cell: its title over a dark shadow one point below.
class KXGeneralInformationSectionCell : public KXInfoPanelMasterBrowserCell
{
public:
    using KXInfoPanelMasterBrowserCell::KXInfoPanelMasterBrowserCell;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Two passes over the same cell: the shadow first, moved down by one, then the normal
        // title on top of it. The other columns of a section row have no title and need no shadow.
        if (index.column() == kxColumnKey) {
            QStyleOptionViewItem shadow(option);
            shadow.rect.translate(0, 1);
            // Qt styles draw selected text in the highlight text colour, which would bypass the
            // Text colour that initStyleOption() sets for the shadow.
            shadow.state &= ~QStyle::State_Selected;
            // Tells initStyleOption(), which the base class calls while painting, that this is the
            // shadow pass. It must be reset before the second pass, or the title itself would come
            // out dark.
            mShadowPass = true;
            KXInfoPanelMasterBrowserCell::paint(painter, shadow, index);
            mShadowPass = false;
        }
        KXInfoPanelMasterBrowserCell::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class goes first because it fills the option from the model, including the
        // foreground colour. The shadow colour would be overwritten if it were set earlier.
        KXInfoPanelMasterBrowserCell::initStyleOption(option, index);
        if (mShadowPass)
            option->palette.setColor(QPalette::Text, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    }

private:
    // Mutable because paint() is const. It is true only during the first base paint of a key cell.
    mutable bool mShadowPass = false;
};

// The column cells: the section rows' master cell, the key, value and edit-button cells, and the
// edit requests, which go to the pane first.
class KXGeneralInformationCells : public QStyledItemDelegate
{
public:
    KXGeneralInformationCells(KXGeneralInformationViewController& pane, QObject* parent)
        : QStyledItemDelegate(parent), mPane(pane)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        cell(index).paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell decides the width and the model the height, which makes separators 24 high and
        // the other rows 16.
        const QSize size = cell(index).sizeHint(option, index);
        const QVariant hint = index.data(Qt::SizeHintRole);
        return hint.isValid() ? QSize(size.width(), hint.toSize().height()) : size;
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The question has a side effect: for an editable key the pane opens its panel and answers
        // false, so no in-place editor appears. For the other keys it answers true and the line
        // edit below is created.
        if (!mPane.outlineViewShouldEdit(index))
            return nullptr;
        // The value can be selected and copied, never changed.
        auto* editor = new QLineEdit(parent);
        editor->setReadOnly(true);
        editor->setFrame(false);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* field = qobject_cast<QLineEdit*>(editor)) {
            field->setText(index.data(Qt::EditRole).toString());
            field->selectAll();
        }
    }
    // Left empty so that closing the editor writes nothing. The inherited version would hand the
    // editor's text to the model's setData().
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The value cell can place each editor, since the model makes only the value column of key
        // rows editable.
        mValue.updateEditorGeometry(editor, option, index);
    }

private:
    // The section test comes first so that the whole section row uses the master cell. Separators
    // are not section rows and get a cell by their column.
    const KXInfoPanelCell& cell(const QModelIndex& index) const
    {
        if (KXGeneralInformationOutlineModel::isSectionRow(index))
            return mMaster;
        if (index.column() == kxColumnKey)
            return mKey;
        if (index.column() == kxColumnButton)
            return mButton;
        return mValue;
    }

    KXGeneralInformationViewController& mPane;
    KXGeneralInformationSectionCell mMaster;
    KXInfoPanelKeyBrowserCell mKey;
    KXInfoPanelOutlineValueTextFieldCell mValue;
    KXInfoPanelValueButtonCell mButton;
};

// Registers, during static initialisation, the function that builds the pane's view. It runs with
// the pane as owner and returns null for an owner of another class.
const KPLayoutRegistration kKXGeneralInformationLayout("KXGeneralInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXGeneralInformationViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXGeneralInformationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new KXInfoPanelOutlineView(view);
    outline->setObjectName(QStringLiteral("infoOutlineView"));
    // The model and the delegate are children of the outline and are destroyed with it. Both hold
    // a plain reference to the pane, so the pane must outlive their use.
    outline->setModel(new KXGeneralInformationOutlineModel(*pane, outline));
    outline->setItemDelegate(new KXGeneralInformationCells(*pane, outline));
    outline->setHeaderHidden(true);
    // Separators are taller than the other rows, so the view may not take one row's height for all
    // of them.
    outline->setUniformRowHeights(false);
    outline->setRootIsDecorated(true);
    outline->setIndentation(10);
    outline->setSelectionMode(QAbstractItemView::SingleSelection);
    outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double clicks are the pane's action; typing and the edit key ask for an editor.
    outline->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    outline->setInfoDelegate(pane);
    QHeaderView* header = outline->header();
    // The last section is the narrow button column. The value column takes the remaining width
    // instead: in a 300 wide view, 300 - 136 - 22 leaves 142 for it.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kxColumnKey, QHeaderView::Interactive);
    header->setSectionResizeMode(kxColumnValue, QHeaderView::Stretch);
    header->setSectionResizeMode(kxColumnButton, QHeaderView::Fixed);
    header->resizeSection(kxColumnKey, 136);
    header->resizeSection(kxColumnButton, 22);
    layout->addWidget(outline);
    // viewDidLoad() returns early without an outline, and would then set up no separators,
    // expansion or click handling.
    pane->setOutlineView(outline);
    return view;
});

} // namespace

void KXGeneralInformationViewController::install()
{
    // Has to run before the clip information pane asks for its general pane. The selection is
    // handed through, and a null one makes the pane use the application's shared selection.
    KXClipInformationViewController::setGeneralPaneFactory([](const std::shared_ptr<KXSelectionController>& selection) {
        return std::make_unique<KXGeneralInformationViewController>(selection);
    });
}

// Exposure, Production and Camera get no expansion default in this list, although the property
// list read below may supply one.
void KXGeneralInformationViewController::registerDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("infoOutlineViewClipInfosExpanded"), true},
                               {QStringLiteral("infoOutlineViewTimecodeInfosExpanded"), true},
                               {QStringLiteral("infoOutlineViewVideoVersionInfosExpanded"), true},
                               {QStringLiteral("infoOutlineViewFileInfosExpanded"), true}});
    const QString path =
        KPBundle::mainBundle().pathForResource(QStringLiteral("preDefinedDefaultValues"), QStringLiteral("plist"));
    QFile file(path);
    // The property list is optional: if it is missing or unreadable, the defaults registered above
    // still stand.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QVariant values = kpPropertyListFromData(file.readAll());
    // Defaults are registered by key, so a list whose top level is not a map is ignored.
    if (values.typeId() == QMetaType::QVariantMap)
        defaults.registerDefaults(values.toMap());
}

KXGeneralInformationViewController::KXGeneralInformationViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
    // Runs once per process, when the first pane is created. It has to come before view(), because
    // loading the view reads the expansion defaults.
    static const bool registered = [] {
        registerDefaults();
        return true;
    }();
    (void)registered;
    // The layout and the view at once.
    view();
}

// The flag is cleared first, so that a pending reload timer or an undo entry that still holds this
// pointer finds the pane gone and does nothing.
KXGeneralInformationViewController::~KXGeneralInformationViewController()
{
    *mAlive = false;
    // The observers call back into this object, so they go before the panels are closed and no
    // notification can arrive halfway through the teardown.
    mObservations.clear();
    mClipInfoObservation.reset();
    closeAllEditPanelsExceptOfController(nullptr);
}

// A pane made without a selection follows the shared one. That one is dereferenced unchecked, so
// it must exist by then.
KXSelectionController& KXGeneralInformationViewController::selection() const
{
    return mSelection ? *mSelection : *KXMainActionServices::selectionController();
}

KXInfoPanelOutlineView* KXGeneralInformationViewController::outlineView() const
{
    return mOutlineView;
}

// The model is taken from the outline, so setModel() must have been called first. A null outline
// clears both.
void KXGeneralInformationViewController::setOutlineView(KXInfoPanelOutlineView* outline)
{
    mOutlineView = outline;
    mModel = outline ? outline->model() : nullptr;
}

QAbstractItemModel* KXGeneralInformationViewController::outlineModel() const
{
    return mModel;
}

void KXGeneralInformationViewController::viewDidLoad()
{
    // Must come before observeSelection(), which loops over the editable keys and needs the
    // section lists to build their paths.
    udpateKeyArrays();
    observeSelection();
    if (!mOutlineView)
        return;
    mOutlineView->setSeparators({kxVersionInfoSeparator, kxClipInfoSeparator});
    reloadOutline();
    // Done before the signals are connected below, so that restoring the expansion does not write
    // the same values back to the defaults.
    updateInfoSectionExpansion();
    KXInfoPanelOutlineView* outline = mOutlineView;
    // The outline is the context object of these connections, so they end when it is destroyed.
    QObject::connect(outline, &QTreeView::doubleClicked, outline,
                     [this](const QModelIndex& index) { outlineViewDoubleAction(index); });
    QObject::connect(outline, &QTreeView::clicked, outline,
                     [this](const QModelIndex& index) { outlineViewButtonClicked(index); });
    QObject::connect(outline, &QTreeView::expanded, outline,
                     [this](const QModelIndex& index) { outlineViewItemDidExpand(index); });
    QObject::connect(outline, &QTreeView::collapsed, outline,
                     [this](const QModelIndex& index) { outlineViewItemWillCollapse(index); });
}

void KXGeneralInformationViewController::observeSelection()
{
    // Starting from an empty list keeps a repeated call from observing each key twice.
    mObservations.clear();
    KXSelectionController* observed = &selection();
    // The dot at the end of the prefix does the filtering: "currentVideoVersion.videoClip.scene"
    // schedules a reload, while "currentVideoVersion.videoClip" and "currentVideoVersion.caption"
    // do not.
    const auto changed = [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
        // The version's own keys (its caption) and the clip itself do not count.
        if (keyPath.startsWith(QLatin1String("currentVideoVersion.videoClip.")))
            scheduleClipReload();
    };
    mObservations.push_back(kpObserve(observed, QStringLiteral("currentVideoVersion.videoClip"), 0, changed));
    for (const QString& key : mEditableKeysArray) {
        QString path = videoVersionKeyPathForItem(key);
        // A key that no section lists has no path of its own and is watched as a direct key of the
        // clip.
        if (path.isNull())
            path = kxClipPrefix + key;
        mObservations.push_back(kpObserve(observed, QStringLiteral("currentVideoVersion.") + path, 0, changed));
    }
    // This notification leads only to fresh values. Unlike a clip change, it leaves an open edit
    // panel alone.
    mClipInfoObservation = KPNotificationObservation(KXGeneralClipInfoDidChangeNotification, nullptr,
                                                     [this](const KPNotification&) { generalClipInfoDidChange(); });
}

// Merges a burst of changes into one reload. If scene, shot and take change in one go, the first
// call starts the timer and the other two return at the flag. The zero delay runs the reload once
// control is back in the event loop.
void KXGeneralInformationViewController::scheduleClipReload()
{
    if (mClipReloadPending)
        return;
    mClipReloadPending = true;
    // The timer has no context object to cancel it. The weak pointer fails once the pane is freed,
    // and the flag covers the time while it is being destroyed, so clipDidChange() runs only on a
    // living pane.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(mAlive)] {
        const std::shared_ptr<bool> living = alive.lock();
        if (living && *living)
            clipDidChange();
    });
}

void KXGeneralInformationViewController::clipDidChange()
{
    // Cleared before the reload, so that a change caused by the reload itself can schedule another
    // one.
    mClipReloadPending = false;
    udpateKeyArrays();
    reloadOutline();
    // An open panel was filled from the clip as it was before the change, so every panel is
    // closed.
    closeAllEditPanelsExceptOfController(nullptr);
}

void KXGeneralInformationViewController::generalClipInfoDidChange()
{
    reloadOutline();
}

void KXGeneralInformationViewController::reloadOutline()
{
    // Counts the requests, also those made while no outline or model exists.
    ++mReloadCount;
    // The cast gives null for a missing model as well, so no separate check is needed.
    if (auto* model = dynamic_cast<KXGeneralInformationOutlineModel*>(mModel.data()))
        model->reload();
    if (mOutlineView)
        mOutlineView->viewport()->update();
}

// Fills in only the lists that are still null, so it is cheap to call repeatedly and keeps a list
// that is already set. The pointers are borrowed: the functions behind them must return references
// to objects that outlive the pane.
void KXGeneralInformationViewController::udpateKeyArrays()
{
    if (!mCurrentClipIdentificationKeys)
        mCurrentClipIdentificationKeys = &KXVideoClipInfoKeys::keysClipInfo();
    if (!mCurrentClipFormatKeys)
        mCurrentClipFormatKeys = &KXVideoClipInfoKeys::keysFormatInfo();
    if (!mCurrentTimecodeRangeKeys)
        mCurrentTimecodeRangeKeys = &KXTimecodeRangeInfoKeys::keys();
    if (!mCurrentExposureParameters)
        mCurrentExposureParameters = &KXVideoClipInfoKeys::keysExposureInfo();
    if (!mCurrentProductionInfoParameters)
        mCurrentProductionInfoParameters = &KXVideoClipInfoKeys::keysProductionInfo();
    if (!mCurrentCameraInfoParameters)
        mCurrentCameraInfoParameters = &KXVideoClipInfoKeys::keysCameraInfo();
    if (!mCurrentEditKeys)
        mCurrentEditKeys = &KXVideoVersionInfoKeys::keys();
    mEditableKeysArray = kxEditableKeys();
}

// The single link between a root row and its keys, used by the model and the lookups below. Null
// means "no children" and is returned for separators, for rows outside the table and for lists not
// yet filled.
const QStringList* KXGeneralInformationViewController::sectionKeysAtRootRow(int row) const
{
    if (row < 0 || row >= kxRootRows)
        return nullptr;
    switch (kxRootRowTable[size_t(row)].section) {
    case KXGeneralInfoSection::Edit:
        return mCurrentEditKeys;
    case KXGeneralInfoSection::Clip:
        return mCurrentClipIdentificationKeys;
    case KXGeneralInfoSection::Timecode:
        return mCurrentTimecodeRangeKeys;
    case KXGeneralInfoSection::Exposure:
        return mCurrentExposureParameters;
    case KXGeneralInfoSection::Production:
        return mCurrentProductionInfoParameters;
    case KXGeneralInfoSection::Camera:
        return mCurrentCameraInfoParameters;
    case KXGeneralInfoSection::Format:
        return mCurrentClipFormatKeys;
    case KXGeneralInfoSection::None:
        break;
    }
    return nullptr;
}

// Returns a null string for separators and rows outside the table. Callers test isNull() to skip
// the defaults.
QString KXGeneralInformationViewController::expansionDefaultsKeyAtRootRow(int row)
{
    if (row < 0 || row >= kxRootRows || !kxRootRowTable[size_t(row)].defaultsKey)
        return QString();
    return QString::fromLatin1(kxRootRowTable[size_t(row)].defaultsKey);
}

// Searches in root row order and takes the first match, so a key should be in one section only. A
// key listed under both Edit and Clip would count as Edit, and its label, path and edit target
// would follow from that.
KXGeneralInfoSection KXGeneralInformationViewController::sectionForItem(const QString& item) const
{
    for (int row = 0; row < kxRootRows; ++row) {
        const QStringList* keys = sectionKeysAtRootRow(row);
        if (keys && keys->contains(item))
            return kxRootRowTable[size_t(row)].section;
    }
    return KXGeneralInfoSection::None;
}

// Gives an empty label when the key is in no section or its section has no name for it. The model
// then shows just the colon.
QString KXGeneralInformationViewController::niceKeyForItem(const QString& item) const
{
    switch (sectionForItem(item)) {
    case KXGeneralInfoSection::Edit:
        return KXVideoVersionInfoKeys::niceKeys().value(item);
    case KXGeneralInfoSection::Clip:
        return KXVideoClipInfoKeys::niceKeysClipInfo().value(item);
    case KXGeneralInfoSection::Timecode:
        return KXTimecodeRangeInfoKeys::niceKeys().value(item);
    case KXGeneralInfoSection::Exposure:
        return KXVideoClipInfoKeys::niceKeysExposureInfo().value(item);
    case KXGeneralInfoSection::Production:
        return KXVideoClipInfoKeys::niceKeysProductionInfo().value(item);
    case KXGeneralInfoSection::Camera:
        return KXVideoClipInfoKeys::niceKeysCameraInfo().value(item);
    case KXGeneralInfoSection::Format:
        return KXVideoClipInfoKeys::niceKeysFormatInfo().value(item);
    case KXGeneralInfoSection::None:
        break;
    }
    return QString();
}

// The path starts at the video version. An Edit key stays as it is, a Clip key K becomes
// videoClip.K, and a Camera key K becomes videoClip.cameraInfo.K. A key in no section gives a null
// string, which callers test for.
QString KXGeneralInformationViewController::videoVersionKeyPathForItem(const QString& item) const
{
    switch (sectionForItem(item)) {
    case KXGeneralInfoSection::Edit:
        return item;
    case KXGeneralInfoSection::Clip:
    case KXGeneralInfoSection::Exposure:
    case KXGeneralInfoSection::Format:
        return kxClipPrefix + item;
    case KXGeneralInfoSection::Timecode:
        return QStringLiteral("videoClip.timecodeRange.") + item;
    case KXGeneralInfoSection::Production:
        return QStringLiteral("videoClip.productionInfo.") + item;
    case KXGeneralInfoSection::Camera:
        return QStringLiteral("videoClip.cameraInfo.") + item;
    case KXGeneralInfoSection::None:
        break;
    }
    return QString();
}

// Read from the current version on each call and not cached, so a repaint after reload() is enough
// to show new values. Without a current version every value is blank.
QVariant KXGeneralInformationViewController::valueForItem(const QString& item) const
{
    const QString path = videoVersionKeyPathForItem(item);
    const KXVideoVersionRef version = selection().currentVideoVersion();
    if (path.isNull() || !version)
        return QVariant();
    return kxSafeValue(kxObjectValue(version), path);
}

QVariant KXGeneralInformationViewController::itemForIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return QVariant();
    if (index.internalId() == 0) {
        const KXGeneralRootRow& row = kxRootRowTable[size_t(index.row())];
        return row.section == KXGeneralInfoSection::None ? QVariant(QString::fromLatin1(row.title)) : QVariant();
    }
    // Undoes the + 1 from the model's index(). A row past the end of the list gives an empty
    // string.
    const QStringList* keys = sectionKeysAtRootRow(int(index.internalId() - 1));
    return keys ? QVariant(keys->value(index.row())) : QVariant();
}

// The reverse of itemForIndex() for keys. Separator titles are not found and give an invalid
// index.
QModelIndex KXGeneralInformationViewController::indexForItem(const QString& item, int column) const
{
    if (!mModel)
        return {};
    for (int row = 0; row < kxRootRows; ++row) {
        const QStringList* keys = sectionKeysAtRootRow(row);
        const qsizetype at = keys ? keys->indexOf(item) : -1;
        if (at >= 0)
            return mModel->index(int(at), column, mModel->index(row, 0));
    }
    return {};
}

void KXGeneralInformationViewController::updateInfoSectionExpansion()
{
    // A section has no child rows until its key list is set, so the lists must be there before
    // anything is expanded.
    udpateKeyArrays();
    if (!mOutlineView || !mModel)
        return;
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Clip, Timecode, Exposure, Camera, Production, Edit, Format; never collapses.
    for (int row : {3, 4, 5, 7, 6, 1, 8}) {
        if (defaults.boolForKey(expansionDefaultsKeyAtRootRow(row)))
            mOutlineView->expand(mModel->index(row, 0));
    }
}

void KXGeneralInformationViewController::outlineViewItemDidExpand(const QModelIndex& index)
{
    // Only root rows have a stored state. Without the parent test a key row's number would be
    // taken for a root row: row 4 inside Clip would change the Timecode setting.
    const QString key = index.parent().isValid() ? QString() : expansionDefaultsKeyAtRootRow(index.row());
    if (!key.isNull())
        KPUserDefaults::standardUserDefaults().setBool(true, key);
}

void KXGeneralInformationViewController::outlineViewItemWillCollapse(const QModelIndex& index)
{
    // Connected to the collapsed signal, so it runs once the row has closed. It is the counterpart
    // of outlineViewItemDidExpand() and uses the same key.
    const QString key = index.parent().isValid() ? QString() : expansionDefaultsKeyAtRootRow(index.row());
    if (!key.isNull())
        KPUserDefaults::standardUserDefaults().setBool(false, key);
}

QColor KXGeneralInformationViewController::outlineViewBackgroundColor(KXInfoPanelOutlineView*)
{
    return KIColorizer::colorForIdentifier(KXColorKeyInfoBackgroundBright).value<QColor>();
}

QColor KXGeneralInformationViewController::outlineViewColorOfRowByItem(KXInfoPanelOutlineView*, const QModelIndex& item,
                                                                       int rowNumber)
{
    // Stripes by row number: 0 is bright, 1 dark, 2 bright. The area without an item stays bright
    // whatever its number.
    const bool dark = item.isValid() && rowNumber % 2 == 1;
    return KIColorizer::colorForIdentifier(dark ? KXColorKeyInfoBackgroundDark : KXColorKeyInfoBackgroundBright).value<QColor>();
}

QString KXGeneralInformationViewController::outlineViewTitleForSeparator(KXInfoPanelOutlineView*, const QVariant& separator)
{
    return separator.toString();
}

bool KXGeneralInformationViewController::outlineViewShouldEdit(const QModelIndex& index)
{
    // edit() works on the selected row and not on this index, so the two have to be the same row.
    // It does nothing for a key that is not editable, and the answer below then allows the
    // read-only editor.
    edit();
    const QString key = itemForIndex(index).toString();
    return !mEditableKeysArray.contains(key);
}

void KXGeneralInformationViewController::outlineViewDoubleAction(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != kxColumnValue || !mOutlineView)
        return;
    // edit() reads the selection, so the clicked row is selected first. The current index is then
    // set with NoUpdate, which moves the keyboard focus without touching that selection.
    mOutlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mOutlineView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    edit();
}

void KXGeneralInformationViewController::outlineViewButtonClicked(const QModelIndex& index)
{
    // Internal id 0 means a section or separator row, which has nothing to edit.
    if (!index.isValid() || index.column() != kxColumnButton || !mOutlineView || index.internalId() == 0)
        return;
    mOutlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    edit();
}

// The edit road.

QWidget* KXGeneralInformationViewController::panelParentWindow() const
{
    // Null while there is no view. A panel takes this window once, when it is created.
    return isViewLoaded() && mOutlineView ? mOutlineView->window() : nullptr;
}

// Goes from the selected versions to their clips, in selection order, each clip once. Versions A1,
// A2 and B1 of clips A and B give A, B. Without this an edit would be applied to clip A twice.
QVariantList KXGeneralInformationViewController::editedClipsAsList() const
{
    QVariantList clips;
    QList<KXVideoClip*> seen;
    for (const KXVideoVersionRef& version : selection().selectedVideoVersions().value_or(QList<KXVideoVersionRef>())) {
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        if (!clip || seen.contains(clip.get()))
            continue;
        seen.append(clip.get());
        clips.append(kxObjectValue(clip));
    }
    return clips;
}

// Takes the selection's own list of clips unchanged, where editedClipsAsList() derives it from the
// versions.
QVariantList KXGeneralInformationViewController::editedClipsAsSet() const
{
    QVariantList clips;
    for (const KXVideoClipRef& clip : selection().selectedVideoClips())
        clips.append(kxObjectValue(clip));
    return clips;
}

QVariantList KXGeneralInformationViewController::editedVersionsAsList() const
{
    QVariantList versions;
    for (const KXVideoVersionRef& version : selection().selectedVideoVersions().value_or(QList<KXVideoVersionRef>()))
        if (version)
            versions.append(kxObjectValue(version));
    return versions;
}

QVariant KXGeneralInformationViewController::primaryClip() const
{
    return kxObjectValue(selection().currentVideoClip());
}

QVariant KXGeneralInformationViewController::primaryVersion() const
{
    return kxObjectValue(selection().currentVideoVersion());
}

// Creates the panel on first use and keeps it, so later edits of the same kind reuse one window
// and change only its title. The parent window is set before the window is loaded. The template is
// defined here and can only be used in this source.
template <typename Panel>
Panel& KXGeneralInformationViewController::preparePanel(std::unique_ptr<Panel>& panel, const QString& title)
{
    if (!panel) {
        panel = std::make_unique<Panel>();
        panel->setParentWindow(panelParentWindow());
        panel->loadWindow();
    }
    panel->setPanelTitle(title);
    return *panel;
}

// Takes the key of the selected row, picks the panel kind for it, fills that panel from the
// current selection, closes the others and shows it. The panels are reused, so each branch must
// set everything that a previous key may have left behind. The order of the branches matters where
// a key could match more than one.
void KXGeneralInformationViewController::edit()
{
    if (!mOutlineView || !mOutlineView->selectionModel())
        return;
    const QModelIndexList rows = mOutlineView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    // A separator yields its title, which is not an editable key, so the test below also ends the
    // request for separators.
    const QString key = itemForIndex(rows.first()).toString();
    if (!mEditableKeysArray.contains(key))
        return;
    const QString title = QStringLiteral("Edit %1").arg(niceKeyForItem(key));
    KXEditPanelController* chosen = nullptr;

    static const QStringList simpleKeys{QStringLiteral("name"),   QStringLiteral("scene"),    QStringLiteral("shot"),
                                        QStringLiteral("take"),   QStringLiteral("lens"),     QStringLiteral("lookName"),
                                        QStringLiteral("filter"), QStringLiteral("reelName"), QStringLiteral("caption")};
    const KXGeneralInfoSection section = sectionForItem(key);
    const bool timecode =
        key == QLatin1String("startTC") || key == QLatin1String("inPointTC") || key == QLatin1String("outPointTC");
    // The Production test makes every editable key of that section a plain text edit, even one
    // that a later branch names.
    if (simpleKeys.contains(key) || section == KXGeneralInfoSection::Production) {
        // Production has a panel of its own, because editPanelControllerShouldApply() treats the
        // simple panel differently and recognises it by its pointer.
        KXSimpleEditPanelController& panel = section == KXGeneralInfoSection::Production
                                                 ? preparePanel(mProductionEditController, title)
                                                 : preparePanel(mSimpleEditController, title);
        const QString path = videoVersionKeyPathForItem(key);
        // The path decides which objects are edited. A path videoClip.productionInfo.K is applied
        // to the clips as productionInfo.K, while a path without the prefix is applied to the
        // versions unchanged.
        if (path.startsWith(kxClipPrefix)) {
            panel.setEditedObjects(editedClipsAsList());
            panel.setPrimaryEditedObject(primaryClip());
            panel.setEditedKeyPath(QString(path).remove(kxClipPrefix));
        } else {
            panel.setEditedObjects(editedVersionsAsList());
            panel.setPrimaryEditedObject(primaryVersion());
            panel.setEditedKeyPath(path);
        }
        panel.setPanelDelegate(nullptr);
        chosen = &panel;
    } else if (timecode) {
        // The start timecode uses the second layout, the in and out points share the first.
        const size_t layout = key == QLatin1String("startTC") ? 1 : 0;
        // The layout is given at construction, so switching between the start timecode and an in
        // or out point needs a new controller, and the old window is closed before it is replaced.
        // Going from the in point to the out point keeps the controller.
        if (!mTimecodeEditController || mTimecodeEditController->windowNibName() != kxTimecodeLayouts[layout]) {
            if (mTimecodeEditController && mTimecodeEditController->isWindowLoaded())
                mTimecodeEditController->closePanel();
            mTimecodeEditController = std::make_unique<KXTimecodeEditPanelController>(kxTimecodeLayouts[layout]);
            mTimecodeEditController->setParentWindow(panelParentWindow());
            mTimecodeEditController->loadWindow();
            mTimecodeEditController->setSupportsSequentialSuffix(layout == 1);
        }
        KXTimecodeEditPanelController& panel = *mTimecodeEditController;
        panel.setPanelTitle(title);
        // Timecodes are edited on the versions, so the path keeps its videoClip. part, unlike in
        // the simple panel.
        panel.setEditedKeyPath(videoVersionKeyPathForItem(key));
        panel.setEditedObjects(editedVersionsAsList());
        panel.setPrimaryEditedObject(primaryVersion());
        panel.setPanelDelegate(nullptr);
        chosen = &panel;
    } else if (key == QLatin1String("shootingDate")) {
        KXDateTimeEditPanelController& panel = preparePanel(mDateTimeEditPanelController, title);
        panel.setFormatter(std::make_shared<KPDateValueFormatter>(
            KPDateFormatter(KPDateFormatterStyle::Medium, KPDateFormatterStyle::Short)));
        panel.setEditedObjects(editedClipsAsSet());
        panel.setPrimaryEditedObject(primaryClip());
        panel.setEditedKeyPath(key);
        chosen = &panel;
    } else if (key == QLatin1String("colorSpaceString") || key.startsWith(QLatin1String("processingInfo."))) {
        QStringList names;
        QString path;
        // The row shows a name, but the edit goes to the value behind it, so the path differs from
        // the key. The same list of names feeds the formatter and the menu and must match the
        // path.
        if (key == QLatin1String("colorSpaceString")) {
            names = KXVideoClip::sourceColorSpaces();
            path = QStringLiteral("colorSpace");
        } else if (key == QLatin1String("processingInfo.anamorphicModeString")) {
            names = KXProcessingInfo::anamorphicModeNames();
            path = QStringLiteral("processingInfo.anamorphic");
        } else {
            // Catches every other processingInfo. key. Today that is only the flip mode, so a new
            // key with this prefix needs a branch before it.
            names = KXProcessingInfo::flipModeNames();
            path = QStringLiteral("processingInfo.flip");
        }
        KXDropDownListEditPanelController& panel = preparePanel(mDropDownListEditController, title);
        panel.setEditedKeyPath(path);
        panel.setPrimaryEditedObject(primaryClip());
        panel.setEditedObjects(editedClipsAsSet());
        panel.setFormatter(std::make_shared<KXColorspaceFormatter>(names));
        panel.setItemList(names);
        chosen = &panel;
    } else {
        // The combo-box keys: the value list's defaults key, the edited number and its formatter.
        QString defaultsKey;
        QString path;
        std::shared_ptr<KPFormatter> formatter;
        KXEditPanelController::ObjectValidator validator;
        // Where the row shows a formatted string, the path names the number behind it and the
        // formatter does the text. The validator stays empty for all keys but the f-stop.
        if (key == QLatin1String("asa")) {
            defaultsKey = QStringLiteral("KXUserDefinedAsaValues");
            path = key;
            formatter = kxDecimalFormatter(0, 0.0);
        } else if (key == QLatin1String("whitepointKelvinString")) {
            defaultsKey = QStringLiteral("KXUserDefinedWhitepointValues");
            path = QStringLiteral("whitepointKelvin");
            auto number = kxDecimalFormatter(0, 0.0);
            // Shows 5600 as "5600 K". Grouping is off so that it does not turn into "5,600 K".
            number->setPositiveSuffix(QStringLiteral(" K"));
            number->setUsesGroupingSeparator(false);
            number->setLenient(true);
            formatter = number;
        } else if (key == QLatin1String("whitepointCCShift")) {
            defaultsKey = QStringLiteral("KXUserDefinedWhitepointCCShiftValues");
            path = key;
            // No minimum is passed, because a shift can be negative.
            formatter = kxDecimalFormatter(0, std::nullopt);
        } else if (key == QLatin1String("fStopString")) {
            defaultsKey = QStringLiteral("KXUserDefinedFstopValues");
            path = QStringLiteral("fStop");
            // At most one decimal and none when it is not needed: 2.8 reads "f/2.8" and 4 reads
            // "f/4". The separator is fixed to a point whatever the locale, and zero or no value
            // shows as empty text.
            auto number = kxDecimalFormatter(1, 0.0);
            number->setMinimumFractionDigits(0);
            number->setPositivePrefix(QStringLiteral("f/"));
            number->setUsesGroupingSeparator(false);
            number->setLenient(true);
            number->setDecimalSeparator(QStringLiteral("."));
            number->setNilSymbol(QStringLiteral(""));
            number->setZeroSymbol(QStringLiteral(""));
            formatter = number;
            // Accepts positive numbers only. Text that does not convert gives 0 and is refused as
            // well.
            validator = [](const QVariant& value) { return value.toDouble() > 0; };
        } else if (key == QLatin1String("shutterLongString")) {
            defaultsKey = QStringLiteral("KXUserDefinedShutterValues");
            path = QStringLiteral("shutter");
            formatter = std::make_shared<KXShutterNumberFormatter>();
        } else if (key == QLatin1String("sensorFps")) {
            defaultsKey = QStringLiteral("KXUserDefinedSensorFpsValues");
            path = key;
            // Three decimals keep rates such as 23.976 intact.
            formatter = kxDecimalFormatter(3, 0.0);
        } else if (key == QLatin1String("camera")) {
            defaultsKey = QStringLiteral("KXUserDefinedCameraValues");
            // The camera is plain text, so the formatter stays null.
            path = key;
        } else {
            // An editable key without a branch ends here, before any other panel is closed. It
            // also guarantees that chosen is set when the code below uses it.
            return;
        }
        KXComboBoxEditPanelController& panel = preparePanel(mComboBoxEditPanelController, title);
        panel.setUserDefaultsKey(defaultsKey);
        // All combo-box keys share this panel, so the formatter and the validator are set even
        // when they are empty. Otherwise a camera edit after an f-stop edit would keep the "f/"
        // format and the positive-number test.
        panel.setFormatter(formatter);
        panel.setObjectValidator(validator);
        panel.setSavesNewValuesInDefaults(true);
        panel.setAllowsNilValue(true);
        panel.setSortComparator(kxAscending);
        panel.setEditedObjects(editedClipsAsSet());
        panel.setPrimaryEditedObject(primaryClip());
        panel.setEditedKeyPath(path);
        chosen = &panel;
    }
    // Keeps at most one edit panel open. The chosen one is left out, so it is not closed just
    // before it is shown again.
    closeAllEditPanelsExceptOfController(chosen);
    showPanelAtSelectedRow(*chosen);
}

// Expects the outline to exist, which edit() has checked.
void KXGeneralInformationViewController::showPanelAtSelectedRow(KXEditPanelController& panel)
{
    const QModelIndexList rows = mOutlineView->selectionModel()->selectedRows(0);
    const QModelIndex row = rows.isEmpty() ? QModelIndex() : rows.first();
    // With no row selected this index is invalid, its rectangle is empty, and the panel goes to
    // the top-left corner of the viewport.
    const QModelIndex button = row.sibling(row.row(), kxColumnButton);
    // The top-left corner of the row's edit-button cell, on the screen.
    const QPoint corner = mOutlineView->visualRect(button).topLeft();
    // visualRect() gives viewport coordinates, so the conversion to the screen goes through the
    // viewport and not through the outline, whose origin can differ.
    panel.setPanelOriginRelativeToPressedButton(QPointF(mOutlineView->viewport()->mapToGlobal(corner)));
    mLastShownPanel = &panel;
    // Attached to its parent window, reset from the settings above, shown as the key window.
    panel.showPanel();
}

// Passing null closes every panel. A panel that was never created, or whose window is not loaded,
// is skipped.
void KXGeneralInformationViewController::closeAllEditPanelsExceptOfController(const KXEditPanelController* except)
{
    // A new panel member has to be added here, or it would stay open next to the others and after
    // a clip change.
    const std::array<KXEditPanelController*, 6> panels{
        mSimpleEditController.get(),        mTimecodeEditController.get(),      mDropDownListEditController.get(),
        mComboBoxEditPanelController.get(), mDateTimeEditPanelController.get(), mProductionEditController.get()};
    for (KXEditPanelController* panel : panels)
        if (panel && panel != except && panel->isWindowLoaded())
            panel->closePanel();
}

// True lets the controller apply its value itself. For the simple panel the pane writes the value
// here and answers false, so that it is not applied a second time.
bool KXGeneralInformationViewController::editPanelControllerShouldApply(KXEditPanelController* controller)
{
    if (!controller || controller != mSimpleEditController.get())
        return true;
    setStringValueForItem(mSimpleEditController->nextStringValue(), mSimpleEditController->editedKeyPath(), true);
    return false;
}

// Writes one value to the current version, or to its clip or one of the clip's parts, and
// registers the undo. The other selected versions are not touched.
void KXGeneralInformationViewController::setStringValueForItem(const QVariant& value, const QString& item, bool withUndo)
{
    (void)withUndo;
    // Has to be read before the write, because it is the value the undo entry restores.
    const QVariant previous = valueForItem(item);
    const KXVideoVersionRef version = selection().currentVideoVersion();
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    std::shared_ptr<KPObject> holder;
    // Finds the object that owns the key, in step with the paths of videoVersionKeyPathForItem().
    // The bare key can then be set on that object without a key path.
    switch (sectionForItem(item)) {
    case KXGeneralInfoSection::Clip:
    case KXGeneralInfoSection::Exposure:
        holder = clip;
        break;
    case KXGeneralInfoSection::Timecode:
        holder = clip ? std::static_pointer_cast<KPObject>(clip->timecodeRange()) : nullptr;
        break;
    case KXGeneralInfoSection::Camera:
        holder = clip ? std::static_pointer_cast<KPObject>(clip->cameraInfo()) : nullptr;
        break;
    case KXGeneralInfoSection::Production:
        holder = clip ? std::static_pointer_cast<KPObject>(clip->productionInfo()) : nullptr;
        break;
    case KXGeneralInfoSection::Edit:
        holder = version;
        break;
    // Format values are not written here, and a key in no section has no owner. Both return before
    // a transaction or an undo entry is made.
    case KXGeneralInfoSection::Format:
    case KXGeneralInfoSection::None:
        return;
    }
    // No current version, no clip or no such part of the clip: there is nothing to write to, and
    // no undo entry is left behind.
    if (!holder)
        return;
    // An owner that is not a managed object has no context, and the guard is then given null.
    const auto managed = std::dynamic_pointer_cast<KDManagedObject>(holder);
    {
        // The block ends the transaction before the outline reads the new value below.
        KDTransactionGuard transaction(managed ? managed->managedObjectContext() : nullptr);
        holder->setValueForKey(value, item);
        transaction.end();
    }
    reloadOutline();
    // The inverse is registered whatever the flag says.
    const std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
    // The undo comes back through this method and so registers the opposite change. Changing "12"
    // to "13" stores "12"; undoing it writes "12" and stores "13". The undo manager is shared and
    // can outlive the pane, hence the same alive check as for the reload timer.
    undo->registerUndo([this, alive = std::weak_ptr<bool>(mAlive), previous, item] {
        const std::shared_ptr<bool> living = alive.lock();
        if (living && *living)
            setStringValueForItem(previous, item, true);
    });
    // Uses the same wording as the panel title, so the undo entry and the panel name the edit
    // alike.
    undo->setActionName(QStringLiteral("Edit %1").arg(niceKeyForItem(item)));
}
