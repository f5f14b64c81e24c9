/*
 * Exercises an ordered, intrusive list: nodes carry their own links and 16-bit key, and the list
 * never copies or deletes them. The chain runs from a head sentinel to a tail sentinel, and the
 * tail's own link points back to the last node. Two helpers read the order independently: one
 * follows the raw links and checks the chain, the other uses the list's built-in cursor through
 * First and Next. The tests build a small list, change it and compare ids, covering sorted
 * insertion, edits at both ends, removal during iteration and destruction in either order. The
 * last ones compare a typed walk and an indexed insertion with the basic operations.
 */
#include "foundation/keyed_insertion.h"
#include "foundation/list_items.h"
#include "foundation/ordered_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The static casts from ListNode to Item in this file hold only because the lists they are used on
// contain nothing but Items. The key defaults to 0 for tests where position alone matters.
struct Item : ListNode {
    explicit Item(int id, int16_t key = 0) : Id(id) { SetKey(key); }
    int Id;
};

// The ids along the links from the head, checking the chain's invariants on the way.
std::vector<int> Ids(const OrderedList& list) {
    std::vector<int> ids;
    // Starting at the head covers the empty list: the loop does not run, and the tail must then
    // link back to the head.
    const ListNode* last = list.Head();
    // The end is the tail sentinel, not null. The tail links back to the last node, so a walk that
    // missed it would go round between the two.
    for (const ListNode* n = list.Head()->Next(); n != list.Tail(); n = n->Next()) {
        EXPECT_EQ(n->Owner(), &list);
        ids.push_back(static_cast<const Item*>(n)->Id);
        last = n;
    }
    EXPECT_EQ(list.Tail()->Next(), last) << "tail must designate the last node";
    return ids;
}

// The ids an iteration by First/Next hands out.
std::vector<int> Iterated(OrderedList& list) {
    // This moves the list's single cursor, so it needs a mutable list and replaces the position of
    // an iteration already under way.
    std::vector<int> ids;
    for (ListNode* n = list.First(); n != nullptr; n = list.Next())
        ids.push_back(static_cast<Item*>(n)->Id);
    return ids;
}

int IdOf(ListNode* n) {
    // Ids in the tests are never negative, so -1 turns a missing node into a failed comparison
    // instead of a null dereference.
    return n == nullptr ? -1 : static_cast<Item*>(n)->Id;
}

bool Detached(const ListNode& n) {
    // A linked node has a non-null link even in last place, where it points to the tail, so a null
    // link together with a null owner means the node is in no list.
    return n.Next() == nullptr && n.Owner() == nullptr;
}

TEST(OrderedList, EmptyListYieldsNothing) {
    OrderedList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Head()->Next(), list.Tail());
    EXPECT_EQ(list.Tail()->Next(), list.Head());
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.RemoveFirst(), nullptr);
}

TEST(OrderedList, InsertByKeyIsOrderedAndStable) {
    struct Case {
        // Keys compare as signed numbers and equal keys keep insertion order. For {5, 3, 5, 1} the
        // sorted keys are 1, 3, 5, 5, held by ids 3, 1, 0 and 2; the two fives stay in the order
        // 0, 2. The rows with -32768 and 32767 cover the ends of the range.
        std::vector<int16_t> keys; // ids are the positions in this list
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{5, 3, 5, 1}, {3, 1, 0, 2}},
        {{32767, 0, -5, 7}, {2, 1, 3, 0}},
        {{0, 32767, -32768}, {2, 0, 1}},
        {{4, 4, 4}, {0, 1, 2}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        OrderedList list;
        // Declared after the list, so the items are destroyed first and unlink themselves from a
        // list that still exists.
        std::vector<std::unique_ptr<Item>> items;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            items.push_back(std::make_unique<Item>(static_cast<int>(i), c.keys[i]));
            list.InsertByKey(items.back().get());
        }
        EXPECT_EQ(Ids(list), c.expected);
        EXPECT_EQ(Iterated(list), c.expected);
    }
}

TEST(OrderedList, KeyOfLinkedNodeChangesWithoutMoving) {
    OrderedList list;
    Item a(1, 1), b(2, 2);
    list.InsertByKey(&a);
    list.InsertByKey(&b);
    // The keys now read 9, 2, so the list is no longer sorted. A later insertion stops at the
    // first greater key, which puts key 5 in front of both nodes although 2 is smaller.
    a.SetKey(9);
    EXPECT_EQ(a.GetKey(), 9);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
    Item c(3, 5);
    list.InsertByKey(&c); // stops before a, whose key is now greater
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 1, 2}));
}

TEST(OrderedList, InsertionsAtBothEndsAndBesideNodes) {
    OrderedList list;
    // The new node is the first argument and its anchor the second. The order grows as 2; 1 2; 1 2
    // 4; 1 2 3 4; 5 1 2 3 4; and finally 5 6 1 2 3 4.
    Item n1(1), n2(2), n3(3), n4(4), n5(5), n6(6), stranger(7);
    list.Append(&n2);
    list.Prepend(&n1);
    list.Append(&n4);
    list.InsertAfter(&n3, &n2);
    list.InsertAfter(&n5, list.Head()); // front insertion
    list.InsertBefore(&n6, &n1);
    EXPECT_EQ(Ids(list), (std::vector<int>{5, 6, 1, 2, 3, 4}));
    EXPECT_EQ(list.Last(), &n4);

    Item late(8);
    list.InsertAfter(&late, &n4); // after the last node: the new last
    EXPECT_EQ(list.Last(), &late);

    Item lost(9);
    list.InsertBefore(&lost, &stranger); // stranger is not in the list
    // An unknown anchor leaves the new node unlinked; it is not appended as a fallback.
    EXPECT_TRUE(Detached(lost));
    EXPECT_EQ(Ids(list), (std::vector<int>{5, 6, 1, 2, 3, 4, 8}));
}

TEST(OrderedList, RemovalKeepsLastCorrect) {
    OrderedList list;
    Item n1(1), n2(2), n3(3);
    list.Append(&n1);
    list.Append(&n2);
    list.Append(&n3);
    EXPECT_EQ(list.Last(), &n3);
    // Taking out the last node must move the tail's back link to its predecessor, or Last would
    // still hand out the removed node.
    list.Remove(&n3);
    EXPECT_TRUE(Detached(n3));
    EXPECT_EQ(list.Last(), &n2);
    EXPECT_EQ(list.RemoveFirst(), &n1);
    EXPECT_TRUE(Detached(n1));
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
    list.Remove(&n2);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Head()->Next(), list.Tail());
    EXPECT_EQ(list.Tail()->Next(), list.Head());
    list.Append(&n3); // appending to the emptied list links behind the head again
    EXPECT_EQ(Ids(list), (std::vector<int>{3}));
}

TEST(OrderedList, RemoveIgnoresDetachedAndForeignNodes) {
    OrderedList list, other;
    Item mine(1), theirs(2), loose(3);
    list.Append(&mine);
    other.Append(&theirs);
    // Removal depends on which list owns the node: one linked elsewhere stays in its own list, and
    // an unlinked one is left alone.
    list.Remove(&theirs);
    list.Remove(&loose);
    EXPECT_EQ(Ids(list), (std::vector<int>{1}));
    EXPECT_EQ(Ids(other), (std::vector<int>{2}));
    EXPECT_TRUE(Detached(loose));
}

// During an iteration: what removing or adding nodes does to the rest of it. Nodes 1 to 4
// are linked, node 5 is spare; the action runs after `taken` nodes have been handed out.
TEST(OrderedList, CursorSurvivesChangesDuringIteration) {
    using Items = std::vector<std::unique_ptr<Item>>;
    struct Case {
        const char* name;
        int taken;
        // Index and id differ by one: items[2] is node 3 and items[4] is the spare node 5.
        // `returned` is the node handed out last.
        std::function<void(OrderedList&, Items&, ListNode* returned)> action;
        std::vector<int> restOfIteration;
        std::vector<int> listAfterwards;
    };
    // The cursor stands one node ahead of the node just returned. After two nodes it is on 3, so
    // removing 2 changes nothing ahead, while removing 3 moves it to 4. After four nodes it has
    // reached the end, and a node appended then is not visited; after three it is still on 4, so
    // the appended 5 follows.
    const Case cases[] = {
        {"remove the node just returned",
         2,
         [](OrderedList& l, Items&, ListNode* r) { l.Remove(r); },
         {3, 4},
         {1, 3, 4}},
        {"remove the node under the cursor",
         2,
         [](OrderedList& l, Items& items, ListNode*) { l.Remove(items[2].get()); },
         {4},
         {1, 2, 4}},
        {"destroy the node just returned",
         1,
         [](OrderedList&, Items& items, ListNode*) { items[0].reset(); },
         {2, 3, 4},
         {2, 3, 4}},
        {"RemoveFirst of the node under the cursor",
         1,
         [](OrderedList& l, Items&, ListNode*) { l.RemoveFirst(), l.RemoveFirst(); },
         {3, 4},
         {3, 4}},
        {"remove the last node just returned",
         4,
         [](OrderedList& l, Items&, ListNode* r) { l.Remove(r); },
         {},
         {1, 2, 3}},
        {"append after the last node was returned",
         4,
         [](OrderedList& l, Items& items, ListNode*) { l.Append(items[4].get()); },
         {},
         {1, 2, 3, 4, 5}},
        {"append before the end is reached",
         3,
         [](OrderedList& l, Items& items, ListNode*) { l.Append(items[4].get()); },
         {4, 5},
         {1, 2, 3, 4, 5}},
        {"a new First replaces the position",
         3,
         [](OrderedList& l, Items&, ListNode*) { l.First(); },
         {2, 3, 4},
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderedList list;
        Items items;
        for (int id = 1; id <= 5; ++id)
            items.push_back(std::make_unique<Item>(id));
        for (int i = 0; i < 4; ++i)
            list.Append(items[i].get());

        ListNode* returned = list.First();
        // Counting starts at 1 because First has already handed out one node.
        for (int i = 1; i < c.taken; ++i)
            returned = list.Next();
        EXPECT_EQ(IdOf(returned), c.taken);
        c.action(list, items, returned);
        std::vector<int> rest;
        for (ListNode* n = list.Next(); n != nullptr; n = list.Next())
            rest.push_back(IdOf(n));
        EXPECT_EQ(rest, c.restOfIteration);
        EXPECT_EQ(Ids(list), c.listAfterwards);
    }
}

TEST(OrderedList, DestroyingLinkedNodeUnlinksIt) {
    OrderedList list;
    // Here the nodes die before the list, first the last one and then the front one, so both the
    // tail's back link and the head's link have to be repaired by the node's destructor.
    auto a = std::make_unique<Item>(1);
    auto b = std::make_unique<Item>(2);
    auto c = std::make_unique<Item>(3);
    list.Append(a.get());
    list.Append(b.get());
    list.Append(c.get());
    c.reset();
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.Last(), b.get());
    a.reset();
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
}

TEST(OrderedList, DestroyingListDetachesItems) {
    Item a(1), b(2);
    {
        // The inner scope ends the list's life before that of its items. They live on the stack,
        // so the list may only unlink them, not delete them.
        OrderedList list;
        list.Append(&a);
        list.Append(&b);
    }
    EXPECT_TRUE(Detached(a));
    EXPECT_TRUE(Detached(b));
    EXPECT_EQ(a.Id, 1);
    OrderedList again; // the items can join another list
    again.Append(&b);
    again.Append(&a);
    EXPECT_EQ(Ids(again), (std::vector<int>{2, 1}));
}

TEST(OrderedList, DisposingItemsByRemoveFirst) {
    OrderedList list;
    for (int id = 1; id <= 3; ++id)
        list.Append(new Item(id));
    int disposed = 0;
    // RemoveFirst unlinks the node before returning it, so the caller may delete it at once and
    // the loop ends on null when the list is empty.
    while (ListNode* n = list.RemoveFirst()) {
        EXPECT_TRUE(Detached(*n));
        delete n;
        ++disposed;
    }
    EXPECT_EQ(disposed, 3);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ListItems, TypedWalkLeavesTheCursorAndAllowsRemovingTheCurrentItem) {
    Item a(1), b(2), c(3);
    OrderedList list;
    for (Item* item : {&a, &b, &c})
        list.Append(item);
    EXPECT_EQ(IdOf(list.First()), 1); // cursor now on b
    std::vector<int> seen;
    // The walk keeps a position of its own. Removing an item clears its link, so the walk must
    // have taken the successor before the loop body runs.
    for (Item& item : Items<Item>(list)) {
        seen.push_back(item.Id);
        if (item.Id == 2)
            list.Remove(&item);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(IdOf(list.Next()), 3) << "the cursor moved off the removed item, not by the walk";

    const OrderedList& view = list;
    int sum = 0;
    // Walking a const list yields const items; 1 and 3 are left, hence the sum 4.
    for (const Item& item : Items<Item>(view))
        sum += item.Id;
    EXPECT_EQ(sum, 4);

    OrderedList empty;
    for (Item& item : Items<Item>(empty))
        ADD_FAILURE() << item.Id;
}

TEST(ListItems, DestroyAllDisposesEveryItem) {
    // Static because a member of a local class cannot use the function's automatic variables. It
    // is set to 0 below so that a repeated run starts afresh.
    static int destroyed;
    struct Counted : ListNode {
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    OrderedList list;
    for (int i = 0; i < 3; ++i)
        list.Append(new Counted);
    DestroyAll(list);
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(list.IsEmpty());
}

// The indexed insertion places every node where InsertByKey does, into a list that held
// nodes before it started, for keys in and out of order, equal and at both ends.
TEST(OrderedList, KeyedInsertionPlacesAsInsertByKey) {
    const std::vector<int16_t> before = {-5, 3, 3, 9};
    const std::vector<int16_t> keys = {3, -32768, 9, 0, 3, 32767, -5, 12, 0, 3, -6, 9};
    OrderedList expected, indexed;
    std::vector<std::unique_ptr<Item>> items;
    // A node can be in one list at a time, so each list gets an item of its own with the same id
    // and key.
    auto add = [&](OrderedList& list, int id, int16_t key) {
        items.push_back(std::make_unique<Item>(id, key));
        list.InsertByKey(items.back().get());
    };
    for (size_t i = 0; i < before.size(); ++i) {
        add(expected, static_cast<int>(i), before[i]);
        add(indexed, static_cast<int>(i), before[i]);
    }
    // Created after the first four nodes are linked, so it has to take existing nodes into
    // account, not just those it inserts itself.
    KeyedInsertion insertion(indexed);
    for (size_t i = 0; i < keys.size(); ++i) {
        // Ids from 100 up stay apart from 0 to 3. Comparing ids rather than keys shows where a
        // node lands among equals: the first new 3 must follow both older ones.
        const int id = static_cast<int>(100 + i);
        add(expected, id, keys[i]);
        items.push_back(std::make_unique<Item>(id, keys[i]));
        insertion.Insert(items.back().get());
    }
    EXPECT_EQ(Ids(indexed), Ids(expected));
}

} // namespace
