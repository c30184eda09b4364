#pragma once

#include <QList>
#include <memory>

class KPFilter;
class KUFilterChainWrapper;

// The members concatenated into a new filter chain (each member's output image feeds the next;
// every other input key is exported under its own name, the first member that has it keeping
// it), with the first member's input image and the last one's output image exported; null when
// a member is missing, so that no chain has a hole. Into the given chain, else a new one.
std::shared_ptr<KPFilter> kgCompoundFilterChain(const QList<std::shared_ptr<KPFilter>>& members,
                                                std::shared_ptr<KUFilterChainWrapper> chain = nullptr);
