#include "foundation/keyed_insertion.h"

KeyedInsertion::KeyedInsertion(OrderedList& list) : list_(list) {
    for (ListNode* node = list.Head()->Next(); node != list.Tail(); node = node->Next())
        lastOfKey_[node->GetKey()] = node;
}

void KeyedInsertion::Insert(ListNode* node) {
    // The last node of the greatest key not above the node's: the node goes after it.
    auto after = lastOfKey_.upper_bound(node->GetKey());
    if (after == lastOfKey_.begin())
        list_.Prepend(node);
    else
        list_.InsertAfter(node, std::prev(after)->second);
    lastOfKey_[node->GetKey()] = node;
}
