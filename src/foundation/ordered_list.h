// The intrusive ordered list: the program's one container. Items derive from ListNode and
// carry the links themselves, so an item is in at most one list at a time and linking never
// allocates. The list keeps a head and a tail sentinel; every chain ends at the tail, whose
// own link is not a forward link but designates the last real node (the head when empty),
// so appending costs no walk. One built-in cursor serves forward iteration:
//
//     for (ListNode* n = list.First(); n != nullptr; n = list.Next()) ...
//
// The cursor already designates the following node when a node is handed out, so the node
// just returned may be removed or destroyed inside the loop.
#pragma once
#include <cstdint>

class OrderedList;

class ListNode {
  public:
    ListNode() = default;
    // A linked node unlinks itself from its list first.
    virtual ~ListNode();
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    int16_t GetKey() const { return Key; }
    // Changing the key of a linked node does not move it.
    void SetKey(int16_t value) { Key = value; }

    // The following node (the tail sentinel after the last one); nil while detached.
    ListNode* Next() const { return Link; }
    // The list the node is linked into; nil while detached.
    OrderedList* Owner() const { return List; }

  private:
    friend class OrderedList;
    ListNode* Link = nullptr;
    int16_t Key = 0;
    OrderedList* List = nullptr;
};

class OrderedList {
  public:
    OrderedList();
    // Detaches every remaining node; none is destroyed. Owners of the items take them out
    // with RemoveFirst and destroy them before.
    ~OrderedList();
    OrderedList(const OrderedList&) = delete;
    OrderedList& operator=(const OrderedList&) = delete;

    // Insertions. The node must be detached; they do not check this.
    // After every node whose key is <= the node's key: equal keys keep insertion order.
    void InsertByKey(ListNode* node);
    void Append(ListNode* node);
    void Prepend(ListNode* node);
    // Directly after `existing`, which is a node of this list or Head() (a front insertion).
    void InsertAfter(ListNode* node, ListNode* existing);
    // Directly in front of `existing`; nothing happens (the node stays detached) when
    // `existing` is not in this list.
    void InsertBefore(ListNode* node, ListNode* existing);

    // Removal. RemoveFirst gives nil on an empty list; Remove does nothing for a detached
    // node or one of another list. Both keep the cursor on a real node of the list.
    ListNode* RemoveFirst();
    void Remove(ListNode* node);

    // Iteration: First sets the cursor behind the node it returns, Next returns the node
    // under the cursor and advances it; nil when there is none.
    ListNode* First();
    ListNode* Next();
    ListNode* Last() const;
    bool IsEmpty() const { return head_.Link == &tail_; }

    // The sentinels: Head() for InsertAfter and for walks that must leave the cursor alone
    // (from Head()->Next() while the node is not Tail(); Items<T> in list_items.h does so).
    ListNode* Head() { return &head_; }
    const ListNode* Head() const { return &head_; }
    const ListNode* Tail() const { return &tail_; }

  private:
    void LinkAfter(ListNode* node, ListNode* predecessor);
    void UnlinkAfter(ListNode* node, ListNode* predecessor);
    void AdvanceCursor();

    ListNode head_;
    ListNode tail_;
    ListNode* Cursor = nullptr;
};
