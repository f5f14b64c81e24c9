// Typed walks over an OrderedList that leave its built-in cursor alone:
//
//     for (Section& s : Items<Section>(list)) ...
//
// The walk fetches the following node before it hands out the current one, so the item just
// returned may be removed or destroyed inside the loop. Every item of the list must be a T.
#pragma once
#include <type_traits>

#include "foundation/ordered_list.h"

template <class T> class ListItems {
    using Node = std::conditional_t<std::is_const_v<T>, const ListNode, ListNode>;

  public:
    class Iterator {
      public:
        Iterator(Node* node, const ListNode* tail) : node_(node), tail_(tail) {
            next_ = node_ == tail_ ? node_ : node_->Next();
        }
        T& operator*() const { return *static_cast<T*>(node_); }
        T* operator->() const { return static_cast<T*>(node_); }
        Iterator& operator++() {
            node_ = next_;
            if (node_ != tail_)
                next_ = node_->Next();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node_ != other.node_; }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }

      private:
        Node* node_;
        Node* next_;
        const ListNode* tail_;
    };

    ListItems(Node* first, const ListNode* tail) : first_(first), tail_(tail) {}
    Iterator begin() const { return Iterator(first_, tail_); }
    Iterator end() const { return Iterator(const_cast<Node*>(tail_), tail_); }

  private:
    Node* first_;
    const ListNode* tail_;
};

template <class T> ListItems<T> Items(OrderedList& list) {
    return ListItems<T>(list.Head()->Next(), list.Tail());
}

template <class T> ListItems<const T> Items(const OrderedList& list) {
    return ListItems<const T>(list.Head()->Next(), list.Tail());
}

// Takes every item out of the list and destroys it, first to last.
inline void DestroyAll(OrderedList& list) {
    while (ListNode* node = list.RemoveFirst())
        delete node;
}
