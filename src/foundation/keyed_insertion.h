// Insertion in key order into an ordered list, as InsertByKey places a node (after every
// node whose key is <= its own), without the walk from the front: the last node of each key
// is remembered, so filling a list of n nodes in any order costs n log n, not n squared.
// Nodes linked into the list by other means after the start, and nodes removed from it, are
// not known to the index: the list is changed only through Insert while it is in use.
#pragma once
#include "foundation/ordered_list.h"

#include <cstdint>
#include <map>

class KeyedInsertion {
  public:
    // Indexes the nodes the list holds already.
    explicit KeyedInsertion(OrderedList& list);
    void Insert(ListNode* node);

  private:
    OrderedList& list_;
    std::map<int16_t, ListNode*> lastOfKey_;
};
