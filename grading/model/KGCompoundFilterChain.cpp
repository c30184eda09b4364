/*
 * Turns a list of filters into a single one. The list is checked before the chain is touched, so a
 * chain passed in stays unchanged when null is returned.
 */
#include "grading/model/KGCompoundFilterChain.h"

#include "utilities/colour/KUFilterChainWrapper.h"

std::shared_ptr<KPFilter> kgCompoundFilterChain(const QList<std::shared_ptr<KPFilter>>& members,
                                                std::shared_ptr<KUFilterChainWrapper> chain)
{
    // An empty list is refused too, since first() and last() need an element.
    if (members.isEmpty() || members.contains(nullptr))
        return nullptr;
    if (!chain)
        chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray(members);
    chain->exportInputImageKeyForFilter(members.first());
    chain->exportOutputImageKeyForFilter(members.last());
    return chain;
}
