// A list that owns its items: Add makes an item and appends it, and the items go with the
// list (or with Clear). An item destroyed on its own leaves the list through its node's
// unlinking. Walks may destroy the item they are at.
#pragma once
#include "foundation/list_items.h"
#include "foundation/ordered_list.h"

#include <memory>
#include <utility>

template <class Base> class OwnedList {
  public:
    OwnedList() = default;
    ~OwnedList() { DestroyAll(items_); }
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    // Appends a new item of type T, made from the arguments, and returns it.
    template <class T, class... Args> T& Add(Args&&... args) {
        auto item = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *item;
        items_.Append(item.release());
        return added;
    }
    // Destroys every item.
    void Clear() { DestroyAll(items_); }
    bool IsEmpty() const { return items_.IsEmpty(); }
    // The first and the last item; nil when there is none.
    const Base* First() const { return IsEmpty() ? nullptr : Item(items_.Head()->Next()); }
    const Base* Last() const { return IsEmpty() ? nullptr : Item(items_.Last()); }

    typename ListItems<Base>::Iterator begin() { return Items<Base>(items_).begin(); }
    typename ListItems<Base>::Iterator end() { return Items<Base>(items_).end(); }

  private:
    static const Base* Item(const ListNode* node) { return static_cast<const Base*>(node); }

    OrderedList items_;
};
