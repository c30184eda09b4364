/*
 * Turns the decoded metadata of the current clip and its sidecars into a tree of name and value
 * pairs and shows it in an outline. A change of the observed clip runs reloadData, which collects
 * the pairs, reuses headers decoded by the previous reload, and calls fillModel to reset the item
 * model. The model keeps the pairs as a flat array of nodes addressed by position. The layout
 * builder registered here creates the outline and the model and hands both to the controller.
 */
#include "app/info/KXHeaderInfoViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "mediafiles/XBHeaderInfo.h"
#include "model/KXFileResource.h"
#include "model/KXMetadata.h"
#include "model/KXSidecar.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPStringCompare.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

#include <QFileInfo>
#include <QAbstractItemModel>
#include <QFont>
#include <vector>
#include <QVBoxLayout>
#include <algorithm>

KP_REGISTER_CLASS(KXHeaderInfoViewController, KPViewController);

namespace {
using Pair = KXDictionaryKeyValuePair::Ref;
QStringList kxHeaderColumns()
{
    return {QStringLiteral("key"), QStringLiteral("value")};
}
const QString kxCurrentClipKeyPath = QStringLiteral("currentVideoVersion.videoClip");
constexpr int kxHeaderSeparatorHeight = 24;
constexpr int kxHeaderRowHeight = 16;

// Compares the stored type itself, because QVariant also converts a plain string to a string list
// and would make it look like one.
bool kxIsList(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool kxIsDictionary(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap;
}

// The platform's text of a list, "(a,b)", without any white space.
QString kxFlatListText(const QVariant& value)
{
    // toList() also turns a string list into variants, so both list types take this path; an inner
    // list recurses, so [[1, 2], 3] gives "((1,2),3)".
    QStringList parts;
    for (const QVariant& element : value.toList())
        parts.append(kxIsList(element) ? kxFlatListText(element) : element.toString());
    QString text = QStringLiteral("(") + parts.join(QStringLiteral(",")) + QStringLiteral(")");
    // Runs over the joined text, so blanks inside an element go too: "Rec 709" and "Log C" give
    // "(Rec709,LogC)".
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Stable, so leaves sharing a display name stay in the order they were added: those from keys()
// before those from auxKeys().
void kxSortByDisplayName(QList<Pair>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return kpCompareStrings(a->localizedKey(), b->localizedKey(), 0) == KPOrderedAscending;
    });
}

// The file name of one of the owner's files.
QString kxFileNameOf(const KXResourceOwnerRef& owner)
{
    // The first non-null resource decides: "clips/A001.mov" gives "A001.mov". A null owner, or one
    // without files, gives a null string.
    const QList<KXFileResourceRef> resources = owner ? owner->resources() : QList<KXFileResourceRef>();
    for (const KXFileResourceRef& resource : resources)
        if (resource)
            return QFileInfo(resource->valueForKey(QStringLiteral("relativePath")).toString()).fileName();
    return QString();
}

} // namespace

// The pairs' tree as an item model: the nodes are listed in one pass when the pairs are set, so
// a reload is one reset instead of an item and its data entries per name and value.
class KXHeaderInfoTreeModel final : public QAbstractItemModel
{
public:
    explicit KXHeaderInfoTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

    // Node ids are handed out anew from 0, so an index from before the call must not be used after
    // it; the reset tells views to drop theirs. The nodes hold shared pointers, which keep the
    // pairs alive.
    void setPairs(const QList<Pair>& rows)
    {
        beginResetModel();
        mNodes.clear();
        mRootRows.clear();
        appendNodes(rows, -1, 0, mRootRows);
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // An index's internal id is the node's position in mNodes, so lookups need no search. An
        // invalid parent stands for the root.
        const std::vector<int>& rows = parent.isValid() ? mNodes[parent.internalId()].children : mRootRows;
        if (row < 0 || row >= int(rows.size()) || column < 0 || column >= kxHeaderColumnCount)
            return {};
        return createIndex(row, column, quintptr(rows[size_t(row)]));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const int parent = mNodes[child.internalId()].parent;
        // A top-level node stores -1 and hangs from the root. Otherwise the index needs the
        // parent's own row, which its node keeps, and column 0, the one column that has children.
        return parent < 0 ? QModelIndex() : createIndex(mNodes[size_t(parent)].row, 0, quintptr(parent));
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(mRootRows.size());
        return parent.column() == 0 ? int(mNodes[parent.internalId()].children.size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return kxHeaderColumnCount; }
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid())
            return {};
        const Node& node = mNodes[index.internalId()];
        const KXDictionaryKeyValuePair& pair = *node.pair;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (index.column() == 1)
                return pair.value().toString();
            return pair.localizedKey().isNull() ? pair.key() : pair.localizedKey();
        case Qt::SizeHintRole:
            // Only the height is decided here: 24 for a leaf with a null display name, 16 for
            // other rows.
            return QSize(-1, pair.isLeaf() && pair.localizedKey().isNull() ? kxHeaderSeparatorHeight : kxHeaderRowHeight);
        case Qt::FontRole:
            // Top-level groups are bold, nested ones regular.
            if (index.column() == 0)
                return !pair.isLeaf() && node.depth == 0 ? boldFont() : regularFont();
            return {};
        case KXInfoPanelOutlineView::KXInfoPanelItemRole:
            if (index.column() == 0)
                return QVariant::fromValue(std::static_pointer_cast<KPObject>(node.pair));
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kxHeaderColumnCount)
            return kxHeaderColumns().at(section);
        return QAbstractItemModel::headerData(section, orientation, role);
    }

private:
    static constexpr int kxHeaderColumnCount = 2;
    // One pair's place in the tree: parent is a position in mNodes or -1, row the place among its
    // siblings, depth 0 at the top level, and children are positions in mNodes in display order.
    struct Node
    {
        Pair pair;
        int parent = -1;
        int row = 0;
        int depth = 0;
        std::vector<int> children;
    };

    // Adds the pairs and their descendants depth first. For a separator S and a group G with
    // leaves a and b, the ids of S, G, a and b are 0 to 3; the root rows are {0, 1}, G's children
    // {2, 3}, and b has row 1 and depth 1.
    void appendNodes(const QList<Pair>& pairs, int parent, int depth, std::vector<int>& rows)
    {
        rows.reserve(size_t(pairs.size()));
        for (const Pair& pair : pairs) {
            const int id = int(mNodes.size());
            rows.push_back(id);
            mNodes.push_back(Node{pair, parent, int(rows.size()) - 1, depth, {}});
            if (pair->children()) {
                // Collected in a local vector and stored by id afterwards: the recursion grows
                // mNodes, and a reallocation would invalidate a reference into it.
                std::vector<int> children;
                appendNodes(*pair->children(), id, depth + 1, children);
                mNodes[size_t(id)].children = std::move(children);
            }
        }
    }
    static const QFont& regularFont()
    {
        static const QFont font = [] {
            QFont regular;
            regular.setPointSize(11);
            return regular;
        }();
        return font;
    }
    static const QFont& boldFont()
    {
        static const QFont font = [] {
            QFont bold = regularFont();
            bold.setBold(true);
            return bold;
        }();
        return font;
    }

    std::vector<Node> mNodes;
    std::vector<int> mRootRows;
};

namespace {
// Gives null when the owner is not this pane's controller. The returned widget owns the outline,
// and the outline owns the model, so both die with the view; the controller only holds guarded
// pointers to them.
const KPLayoutRegistration kKXHeaderInformationLayout("KXHeaderInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXHeaderInfoViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXHeaderInformationView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new KXInfoPanelOutlineView(view);
    outline->setObjectName(QStringLiteral("outlineView"));
    auto* model = new KXHeaderInfoTreeModel(outline);
    // The model comes before the column width because a header without columns ignores widths set
    // on it.
    outline->setModel(model);
    outline->setHeaderHidden(true);
    // Room for the names of two nesting levels; the values take the rest.
    outline->setColumnWidth(0, 150);
    outline->setInfoDelegate(pane);
    layout->addWidget(outline);
    pane->setOutlineView(outline);
    pane->setTreeModel(model);
    return view;
});
} // namespace

KXHeaderInfoViewController::KXHeaderInfoViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXInfoPanelOutlineView* KXHeaderInfoViewController::outlineView() const
{
    return mOutlineView;
}

void KXHeaderInfoViewController::setOutlineView(KXInfoPanelOutlineView* outline)
{
    mOutlineView = outline;
}

QAbstractItemModel* KXHeaderInfoViewController::treeModel() const
{
    return mModel;
}

void KXHeaderInfoViewController::setTreeModel(KXHeaderInfoTreeModel* model)
{
    mModel = model;
}

KXHeaderInfoViewController::~KXHeaderInfoViewController()
{
    // Ended while the other members still exist: they are destroyed in reverse order of
    // declaration, so the two header caches would otherwise be gone before the observation whose
    // callback runs reloadData.
    mClipObservation.reset();
}

KXSelectionController& KXHeaderInfoViewController::selection() const
{
    return mSelection ? *mSelection : *KXMainActionServices::selectionController();
}

void KXHeaderInfoViewController::viewDidLoad()
{
    if (mOutlineView)
        mOutlineView->setBezelMode(0);
    // The callback ignores what changed and rebuilds from the selection; the direct call after it
    // fills the pane for the clip that is already current.
    mClipObservation = kpObserve(&selection(), kxCurrentClipKeyPath, 0, [this](auto&&...) { reloadData(); });
    reloadData();
}

QString KXHeaderInfoViewController::displayNameForKey(const QString& key)
{
    QString name;
    name.reserve(key.size() + 4);
    for (qsizetype i = 0; i < key.size(); ++i) {
        // A space goes only where a capital follows a lower-case letter: "clipID" becomes "Clip
        // ID", while "take2Name" becomes "Take2Name" because a digit is not lower case.
        if (key.size() > 2 && i > 0 && key.at(i).isUpper() && key.at(i - 1).isLower())
            name.append(QLatin1Char(' '));
        name.append(key.at(i));
    }
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

// Recurses into dictionaries, so a nested one becomes a group with its own sorted pairs. The
// header may be null and only supplies preferred names. Leaves get a colon, groups do not: without
// a preferred name, "fps" gives the leaf "Fps:".
QList<Pair> KXHeaderInfoViewController::keyValuePairsForHeaderInfo(const XBHeaderInfo* headerInfo,
                                                                   const QVariantMap& dictionary)
{
    const QVariantMap niceKeys = headerInfo ? headerInfo->niceKeys() : QVariantMap();
    QList<Pair> pairs;
    pairs.reserve(dictionary.size());
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        const QString& key = it.key();
        QVariant value = it.value();
        if (kxIsList(value))
            value = kxFlatListText(value);
        QString name = niceKeys.value(key).toString();
        if (name.isEmpty())
            name = displayNameForKey(key);
        if (kxIsDictionary(value))
            pairs.append(KXDictionaryKeyValuePair::keyValuePairWithChildren(
                key, name, keyValuePairsForHeaderInfo(headerInfo, value.toMap())));
        else
            pairs.append(KXDictionaryKeyValuePair::keyValuePairWithValue(key, name + QLatin1Char(':'), value));
    }
    // By display name, pairs of one name by key: one sort in place of sorting the keys first.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        const KPComparisonResult byName = kpCompareStrings(a->localizedKey(), b->localizedKey(), 0);
        return byName == KPOrderedSame ? kpCompareStrings(a->key(), b->key(), 0) == KPOrderedAscending
                                       : byName == KPOrderedAscending;
    });
    return pairs;
}

// Searches the entries kept from the last reload and records its result in mDecodingHeaders, which
// reloadData makes the kept set at its end. A null owner or missing metadata gives null and leaves
// no entry.
std::shared_ptr<XBHeaderInfo> KXHeaderInfoViewController::headerInfoOf(const KXResourceOwnerRef& owner)
{
    const KXMetadataRef metadata = owner ? owner->metadata() : nullptr;
    if (!metadata)
        return nullptr;
    const QByteArray data = metadata->data();
    const QString name = metadata->name();
    auto known = mDecodedHeaders.constFind(metadata.get());
    // The key is only an address, and the object behind it may have changed, so the bytes and the
    // name must match too. A null header is kept as well and not decoded again while the metadata
    // stays the same.
    DecodedHeader decoded = known != mDecodedHeaders.constEnd() && known->data == data && known->name == name
                                ? *known
                                : DecodedHeader{data, name, metadata->headerInfo()};
    mDecodingHeaders.insert(metadata.get(), decoded);
    return decoded.header;
}

// Rebuilds everything from the current selection. Without a version or clip the rows are empty,
// which clears both the pane and the header cache. Otherwise the clip's rows come first, then
// those of each sidecar.
void KXHeaderInfoViewController::reloadData()
{
    mDecodingHeaders.clear();
    QList<Pair> rows;
    QVariantList separators;
    const KXVideoVersionRef version = selection().currentVideoVersion();
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    if (clip) {
        const std::shared_ptr<XBHeaderInfo> header = headerInfoOf(clip);
        QList<Pair> leaves;
        if (header) {
            const QVariantMap display = header->displayDictionary();
            const QVariantMap niceKeys = header->niceKeys();
            // Drops invalid, null and empty-string values, so a key the header lists but the
            // display dictionary lacks makes no row. A zero still shows, since it is not null.
            const auto addLeaf = [&](const QString& key, const QString& name) {
                const QVariant value = display.value(key);
                if (!value.isValid() || value.isNull() ||
                    (value.metaType().id() == QMetaType::QString && value.toString().isEmpty()))
                    return;
                leaves.append(KXDictionaryKeyValuePair::keyValuePairWithValue(key, name, value));
            };
            for (const QString& key : header->keys())
                addLeaf(key, niceKeys.value(key).toString());
            for (const QString& key : header->auxKeys())
                addLeaf(key, header->niceKeyFromAuxKey(key));
        }
        kxSortByDisplayName(leaves);
        const Pair separator = std::make_shared<KXDictionaryKeyValuePair>(kxFileNameOf(clip), QString());
        rows.append(separator);
        rows.append(KXDictionaryKeyValuePair::keyValuePairWithChildren(QStringLiteral("general"), QStringLiteral("General"),
                                                                       leaves));
        separators.append(QVariant::fromValue(std::static_pointer_cast<KPObject>(separator)));

        for (const KXSidecarRef& sidecar : clip->sidecars()) {
            if (!sidecar)
                continue;
            const std::shared_ptr<XBHeaderInfo> sidecarHeader = headerInfoOf(sidecar);
            const QVariantMap display = sidecarHeader ? sidecarHeader->displayDictionary() : QVariantMap();
            QVariantMap plain;
            QVariantMap sections;
            // Splits the entries by kind. Without a "general" dictionary among them, the loose
            // values form one: fps = 25 beside a dictionary "lens" gives the groups "general",
            // holding fps, and "lens". A sidecar with no header still gets an empty "general"
            // group.
            for (auto it = display.begin(); it != display.end(); ++it)
                (kxIsDictionary(it.value()) ? sections : plain).insert(it.key(), it.value());
            if (!sections.contains(QStringLiteral("general")))
                sections.insert(QStringLiteral("general"), plain);
            const Pair sidecarSeparator = std::make_shared<KXDictionaryKeyValuePair>(kxFileNameOf(sidecar), QString());
            rows.append(sidecarSeparator);
            rows.append(keyValuePairsForHeaderInfo(sidecarHeader.get(), sections));
            separators.append(QVariant::fromValue(std::static_pointer_cast<KPObject>(sidecarSeparator)));
        }
    }
    // Only the headers of the files shown now are kept.
    mDecodedHeaders.swap(mDecodingHeaders);
    mDecodingHeaders.clear();
    mMetadataDictionaries = rows;
    fillModel(separators);
}

void KXHeaderInfoViewController::fillModel(const QVariantList& separators)
{
    // Both pointers are null before the layout is built and after its widgets are gone; the rows
    // then just stay in mMetadataDictionaries.
    if (!mModel || !mOutlineView)
        return;
    // The view sees one reset; the name column keeps its width across it.
    const int nameWidth = mOutlineView->columnWidth(0);
    mModel->setPairs(mMetadataDictionaries);
    mOutlineView->setColumnWidth(0, nameWidth);
    mOutlineView->setSeparators(separators);
    // Comes after the reset, which leaves the rows collapsed.
    mOutlineView->expandAll();
}

QColor KXHeaderInfoViewController::outlineViewBackgroundColor(KXInfoPanelOutlineView*)
{
    return KIColorizer::colorForIdentifier(KXColorKeyInfoBackgroundBright).value<QColor>();
}

QColor KXHeaderInfoViewController::outlineViewColorOfRowByItem(KXInfoPanelOutlineView*, const QModelIndex& item, int rowNumber)
{
    // Row 0 is bright, row 1 dark and so on; an invalid index is bright whatever its row number.
    const bool dark = item.isValid() && rowNumber % 2 == 1;
    return KIColorizer::colorForIdentifier(dark ? KXColorKeyInfoBackgroundDark : KXColorKeyInfoBackgroundBright).value<QColor>();
}

QString KXHeaderInfoViewController::outlineViewTitleForSeparator(KXInfoPanelOutlineView*, const QVariant& separator)
{
    const auto pair = std::dynamic_pointer_cast<KXDictionaryKeyValuePair>(separator.value<KPObjectRef>());
    return pair ? pair->key() : QString();
}
