/*
 * Exercises the list and array collections: positions as cursors in both directions, insertion and
 * removal, growth past the end, bounds that throw, and pointer collections whose elements outlive
 * them. The list test checks the contents by walking from both ends, so a broken link in either
 * direction shows.
 */
#include "platform/base/Collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Items(const CList<int>& list) {
    std::string out;
    // GetNext returns the item at p and moves p on; after the last item p is null, which ends the
    // loop.
    for (POSITION p = list.GetHeadPosition(); p;) out += std::to_string(list.GetNext(p)) + ",";
    return out;
}

std::string ItemsBackwards(const CList<int>& list) {
    std::string out;
    for (POSITION p = list.GetTailPosition(); p;) out += std::to_string(list.GetPrev(p)) + ",";
    return out;
}

// Derives from CObject so that its pointers fit CObArray and CObList.
struct Node : CObject {
    explicit Node(int v) : value(v) {}
    int value;
};

}  // namespace

TEST(Collections, ListPositionsInsertAndRemove) {
    CList<int> list;
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    POSITION two = list.AddTail(2);
    list.AddHead(1);
    POSITION four = list.AddTail(4);
    list.InsertBefore(four, 3);
    list.InsertAfter(four, 5);
    // A null position makes InsertBefore add at the head, hence the leading 0.
    list.InsertBefore(nullptr, 0);
    EXPECT_EQ(Items(list), "0,1,2,3,4,5,");
    EXPECT_EQ(ItemsBackwards(list), "5,4,3,2,1,0,");
    EXPECT_EQ(list.GetCount(), 6);

    list.RemoveAt(two);  // other positions stay valid
    EXPECT_EQ(list.GetAt(four), 4);
    list.SetAt(four, 40);
    EXPECT_EQ(list.RemoveHead(), 0);
    EXPECT_EQ(list.RemoveTail(), 5);
    EXPECT_EQ(Items(list), "1,3,40,");
    EXPECT_EQ(list.Find(40), four);
    // The search starts after the given position: 1 is the head itself, so it is not found.
    EXPECT_EQ(list.Find(1, list.GetHeadPosition()), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), 3);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.GetHead(), std::out_of_range);
    EXPECT_THROW(list.RemoveAt(nullptr), std::out_of_range);
}

TEST(Collections, ArraysGrowAndCheckTheirBounds) {
    CUIntArray pages;
    pages.Add(3);
    pages.InsertAt(0, 1);
    // Index 4 in an array of two grows it to five, with zeros at 2 and 3.
    pages.SetAtGrow(4, 9);
    ASSERT_EQ(pages.GetSize(), 5);
    EXPECT_EQ(pages[0], 1u);
    EXPECT_EQ(pages[1], 3u);
    EXPECT_EQ(pages[3], 0u);
    pages.InsertAt(7, 2);  // past the end: grows first
    EXPECT_EQ(pages.GetSize(), 8);
    // Drops indexes 1 and 2, leaving six elements, so index 6 is out of range and removing two
    // from index 5 reaches one too far.
    pages.RemoveAt(1, 2);
    EXPECT_EQ(pages.GetUpperBound(), 5);
    EXPECT_THROW(pages.GetAt(6), std::out_of_range);
    EXPECT_THROW(pages.GetAt(-1), std::out_of_range);
    EXPECT_THROW(pages.RemoveAt(5, 2), std::out_of_range);

    // Pointer collections hold, they do not own.
    auto a = std::make_unique<Node>(1);
    auto b = std::make_unique<Node>(2);
    CObArray objects;
    objects.Add(a.get());
    objects.Add(b.get());
    objects.RemoveAll();
    EXPECT_EQ(a->value, 1);
    CTypedPtrList<CObList, Node*> typed;
    typed.AddTail(b.get());
    typed.AddTail(a.get());
    POSITION p = typed.GetHeadPosition();
    EXPECT_EQ(typed.GetNext(p)->value, 2);
    EXPECT_EQ(typed.GetNext(p)->value, 1);
    EXPECT_EQ(p, nullptr);
}
