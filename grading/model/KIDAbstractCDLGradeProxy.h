#pragma once

#include "grading/model/XBThreeWayGradeProxy.h"

class KGLookupTable;
class KPMutableDictionary;

// The proxy of an ASC CDL grade: offset, power and slope are the first, second and third
// channel; lookup tables sit at position 10 (after the CDL) or -10 (before it), keyed by the
// position's decimal text in an observable dictionary, so that tables stored with
// setObservableObjectForKey reach transaction observers through "lookupTables.description".
class KIDAbstractCDLGradeProxy : public XBThreeWayGradeProxy
{
    KP_OBJECT(KIDAbstractCDLGradeProxy)
public:
    // The defaults of this class, whatever the subclass, and no lookup tables.
    KIDAbstractCDLGradeProxy();
    ~KIDAbstractCDLGradeProxy() override;

    std::shared_ptr<KURGBTriple> offset() const { return firstChannelRGB(); }
    void setOffset(const std::shared_ptr<KURGBTriple>& triple) { setFirstChannelRGB(triple); }
    std::shared_ptr<KURGBTriple> power() const { return secondChannelRGB(); }
    void setPower(const std::shared_ptr<KURGBTriple>& triple) { setSecondChannelRGB(triple); }
    std::shared_ptr<KURGBTriple> slope() const { return thirdChannelRGB(); }
    void setSlope(const std::shared_ptr<KURGBTriple>& triple) { setThirdChannelRGB(triple); }

    QString orderString() const;
    void setOrderString(const QString& order);
    std::shared_ptr<KPMutableDictionary> lookupTables() const;
    void setLookupTables(const std::shared_ptr<KPMutableDictionary>& tables);
    // The positions holding a table, smallest first.
    QList<qint64> sortedLookupTableKeys() const;
    std::shared_ptr<KGLookupTable> lookupTableAtPosition(qint64 position) const;

    // A keyed archive of the order string and each position's table (its class and name, and a
    // 3D LUT's size and lattice or a curve's channel count, samples and edit elements), for
    // stored grades to keep what the stored CDL grade has no field for.
    QByteArray lookupTablesArchive() const;
    // Replaces the order string and the tables; false (nothing changed) for an archive that is
    // damaged or names a table that cannot be made.
    bool setLookupTablesArchive(const QByteArray& archive);

    // The ten CDL entries, every value a 32-bit float.
    QVariantMap cdlFilterParameters() const;
    // Another CDL proxy (of any subclass) with equal triples, saturations within 1e-6 and equal
    // lookup tables at the same positions.
    virtual bool isEqual(const KIDAbstractCDLGradeProxy* other) const;
    bool isEdited() const override;

    QSet<QString> transactionObservableKeyPaths() const override;
    static const XBClassValueTable& classValueTable();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    // The first table of that kind at 10, else at -10; a table of another kind is passed over.
    template <typename Table> std::shared_ptr<Table> firstTableOfKind() const
    {
        for (qint64 position : {10, -10})
            if (auto table = std::dynamic_pointer_cast<Table>(lookupTableAtPosition(position)))
                return table;
        return nullptr;
    }
    // The CDL terms and saturation with two decimals, as the subclasses describe themselves.
    QString cdlDescription() const;

private:
    mutable std::mutex mCDLMutex;
    QString mOrderString;
    std::shared_ptr<KPMutableDictionary> mLookupTables;
};
