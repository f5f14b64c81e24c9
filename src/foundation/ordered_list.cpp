/*
 * Links nodes into a single chain between two sentinels held in the list itself. Insertions go
 * through LinkAfter, RemoveFirst and Remove through UnlinkAfter; these two keep the tail's link
 * and each node's owner in step with the chain. Both removals first move the cursor off the node,
 * so a First and Next walk survives losing the node due next. Links run forward only, so Remove
 * and InsertBefore must search from the head.
 */
#include "foundation/ordered_list.h"

ListNode::~ListNode() {
    // The sentinels never get an owner, so their own destruction skips this.
    if (List != nullptr)
        List->Remove(this);
}

OrderedList::OrderedList() {
    head_.Link = &tail_;
    tail_.Link = &head_;
}

OrderedList::~OrderedList() {
    ListNode* node = head_.Link;
    while (node != &tail_) {
        ListNode* next = node->Link;
        node->Link = nullptr;
        // A node may outlive the list; with its owner left set, its destructor would call into a
        // destroyed list.
        node->List = nullptr;
        node = next;
    }
    head_.Link = &tail_;
    tail_.Link = &head_;
    Cursor = nullptr;
}

// Links `node` between `predecessor` and its successor and keeps the tail's last-node link.
void OrderedList::LinkAfter(ListNode* node, ListNode* predecessor) {
    node->Link = predecessor->Link;
    predecessor->Link = node;
    node->List = this;
    if (node->Link == &tail_)
        tail_.Link = node;
}

// Takes `node` out behind `predecessor`; the cursor has been moved off it already.
void OrderedList::UnlinkAfter(ListNode* node, ListNode* predecessor) {
    predecessor->Link = node->Link;
    node->Link = nullptr;
    node->List = nullptr;
    // When the last node goes, its predecessor becomes the last; for an emptied list that is the
    // head, as the constructor set it.
    if (predecessor->Link == &tail_)
        tail_.Link = predecessor;
}

void OrderedList::AdvanceCursor() {
    if (Cursor == nullptr)
        return;
    Cursor = Cursor->Link;
    if (Cursor == &tail_)
        Cursor = nullptr;
}

void OrderedList::InsertByKey(ListNode* node) {
    ListNode* p = &head_;
    // Stops before the first greater key: a new 10 put into 5, 10, 20 lands behind the existing
    // 10.
    while (p->Link != &tail_ && p->Link->Key <= node->Key)
        p = p->Link;
    LinkAfter(node, p);
}

void OrderedList::Append(ListNode* node) {
    // In an empty list the tail's link is the head, so the first node needs no special case.
    LinkAfter(node, tail_.Link);
}

void OrderedList::Prepend(ListNode* node) {
    LinkAfter(node, &head_);
}

void OrderedList::InsertAfter(ListNode* node, ListNode* existing) {
    LinkAfter(node, existing);
}

void OrderedList::InsertBefore(ListNode* node, ListNode* existing) {
    for (ListNode* p = &head_; p != &tail_; p = p->Link) {
        if (p->Link == existing) {
            LinkAfter(node, p);
            return;
        }
    }
}

ListNode* OrderedList::RemoveFirst() {
    if (IsEmpty())
        return nullptr;
    ListNode* node = head_.Link;
    if (Cursor == node)
        AdvanceCursor();
    UnlinkAfter(node, &head_);
    return node;
}

void OrderedList::Remove(ListNode* node) {
    // A linked node's link is never null, because the chain ends at a sentinel.
    if (node->Link == nullptr || node->List != this)
        return;
    if (Cursor == node)
        AdvanceCursor();
    ListNode* p = &head_;
    while (p->Link != node) {
        if (p->Link == &tail_)
            return;
        p = p->Link;
    }
    UnlinkAfter(node, p);
}

ListNode* OrderedList::First() {
    if (IsEmpty()) {
        Cursor = nullptr;
        return nullptr;
    }
    Cursor = head_.Link;
    ListNode* node = Cursor;
    AdvanceCursor();
    return node;
}

ListNode* OrderedList::Next() {
    ListNode* node = Cursor;
    AdvanceCursor();
    return node;
}

ListNode* OrderedList::Last() const {
    return IsEmpty() ? nullptr : tail_.Link;
}
