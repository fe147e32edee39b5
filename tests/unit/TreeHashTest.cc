/*
 * Exercises a table whose buckets hold binary search trees, with items of equal key chained behind
 * one tree node. CompareItems sets the order, and the release function handed to the table depends
 * on who owns the items. The tests with a fixed layout look at nodes directly through t->buckets,
 * while CheckNode walks a whole bucket, verifying links and order and counting nodes. The caller
 * picks the bucket number, so an item must be looked up and unlinked under the number it was
 * inserted with.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "image/TreeHash.h"

namespace {

struct Item {
  int key;
  int id;
};

// Negative when the stored key is larger, so that smaller keys go left.
int CompareItems(const void* stored, const void* key) {
  // A stored 10 compared with a searched 5 gives -1, so the search goes left; compared with 20 it
  // gives 1 and goes right. The id plays no part, so items sharing a key compare as equal.
  int a = (static_cast<const Item*>(stored))->key, b = (static_cast<const Item*>(key))->key;
  return a > b ? -1 : a < b ? 1 : 0;
}

// Raised by CountFree; the destroy test sets it to zero before it frees its table.
int freedCount = 0;
void CountFree(void*) { freedCount++; }
// For items on the stack or in a vector, which the table must not release. A null function would
// not do here, as the table then calls free on them.
void KeepItem(void*) {}

// Every node's link points back at it, chain nodes have no subtrees, and the
// search order holds.
void CheckNode(TreeHashTable* t, TreeHashNode* n, int* count) {
  if (!n) return;
  (*count)++;
  // link is the address of the pointer that leads to this node; for a root that is the bucket slot
  // itself.
  EXPECT_EQ(*n->link, n);
  if (n->left) {
    EXPECT_LT(t->compare(n->item, n->left->item), 0);
    CheckNode(t, n->left, count);
  }
  if (n->right) {
    EXPECT_GT(t->compare(n->item, n->right->item), 0);
    CheckNode(t, n->right, count);
  }
  // Chain nodes are counted too, so that the total can be compared with the number of items held.
  for (TreeHashNode* c = n->sameKey; c; c = c->sameKey) {
    (*count)++;
    EXPECT_EQ(*c->link, c);
    EXPECT_EQ(c->left, nullptr);
    EXPECT_EQ(c->right, nullptr);
    EXPECT_EQ(t->compare(n->item, c->item), 0);
  }
}

}  // namespace

TEST(TreeHash, EqualKeysChainNewestFirstAndUnlinkPromotesNewest) {
  TreeHashTable* t = HashTableNew(CompareItems, KeepItem, 4);
  Item p{10, 1}, q{10, 2}, r{10, 3}, lo{5, 4}, hi{20, 5};
  ASSERT_EQ(HashInsert(t, 1, &p), 0);
  ASSERT_EQ(HashInsert(t, 1, &lo), 0);
  ASSERT_EQ(HashInsert(t, 1, &hi), 0);
  // p already heads key 10, so q goes behind it, and r then goes between p and q: the chain reads
  // p, r, q.
  ASSERT_EQ(HashInsert(t, 1, &q), 0);
  ASSERT_EQ(HashInsert(t, 1, &r), 0);
  Item key{10, 0};
  EXPECT_EQ(HashLookup(t, 1, &key), &p);
  TreeHashNode* root = t->buckets[1];
  EXPECT_EQ(root->sameKey->item, &r);
  EXPECT_EQ(root->sameKey->sameKey->item, &q);

  // r takes over p's place in the tree together with both subtrees, and q stays chained behind it.
  EXPECT_EQ(HashUnlink(t, 1, &p), 1);
  root = t->buckets[1];
  EXPECT_EQ(root->item, &r);
  ASSERT_NE(root->left, nullptr);
  EXPECT_EQ(root->left->item, &lo);
  ASSERT_NE(root->right, nullptr);
  EXPECT_EQ(root->right->item, &hi);
  ASSERT_NE(root->sameKey, nullptr);
  EXPECT_EQ(root->sameKey->item, &q);
  EXPECT_EQ(HashLookup(t, 1, &key), &r);
  int n = 0;
  CheckNode(t, root, &n);
  EXPECT_EQ(n, 4);
  HashTableFree(t);
}

TEST(TreeHash, UnlinkWithBothSubtreesHangsRightBelowLeft) {
  TreeHashTable* t = HashTableNew(CompareItems, KeepItem, 1);
  // Root 50, left 30 (with 20 and 40), right 70 (with 60).
  Item items[] = {{50, 0}, {30, 1}, {70, 2}, {20, 3}, {40, 4}, {60, 5}};
  for (Item& it : items) HashInsert(t, 0, &it);
  // 30 moves up into the bucket slot, and 70 is hung at the end of its right edge, still carrying
  // 60.
  EXPECT_EQ(HashUnlink(t, 0, &items[0]), 1);
  TreeHashNode* root = t->buckets[0];
  EXPECT_EQ(root->item, &items[1]);
  EXPECT_EQ(root->link, &t->buckets[0]);
  // Where key 70 would go below 30: 30 -> right (40) -> right (empty).
  ASSERT_NE(root->right, nullptr);
  EXPECT_EQ(root->right->item, &items[4]);
  ASSERT_NE(root->right->right, nullptr);
  EXPECT_EQ(root->right->right->item, &items[2]);
  EXPECT_EQ(root->right->right->left->item, &items[5]);
  int n = 0;
  CheckNode(t, root, &n);
  EXPECT_EQ(n, 5);
  HashTableFree(t);
}

TEST(TreeHash, MissingItemsAndNullTables) {
  TreeHashTable* t = HashTableNew(CompareItems, KeepItem, 2);
  Item a{1, 0}, b{1, 1};
  EXPECT_EQ(HashUnlink(t, 0, &a), 0);  // empty bucket
  HashInsert(t, 0, &a);
  // Unlinking goes by the item's address, while the lookup below goes by key and so finds a when
  // asked with b.
  EXPECT_EQ(HashUnlink(t, 0, &b), 0);  // equal key, other identity
  EXPECT_EQ(HashUnlink(t, 1, &a), 0);  // other bucket
  EXPECT_EQ(HashLookup(t, 0, &b), &a);
  // A null item gives 1, the same value as a real removal, so 1 alone does not prove that
  // something was taken out.
  EXPECT_EQ(HashUnlink(t, 0, nullptr), 1);
  HashTableFree(t);

  EXPECT_EQ(HashLookup(nullptr, 0, &a), nullptr);
  EXPECT_EQ(HashInsert(nullptr, 0, &a), 1);
  EXPECT_EQ(HashUnlink(nullptr, 0, &a), 1);
  HashTableFree(nullptr);
}

TEST(TreeHash, DestroyFreesItemsWithTheGivenFunctionOrFree) {
  TreeHashTable* t = HashTableNew(CompareItems, CountFree, 3);
  std::vector<Item> items(50);
  for (int i = 0; i < 50; i++) {
    // Seven keys over three buckets force chains: items 0, 21 and 42 all have key 0 in bucket 0.
    // The vector never grows, so the stored pointers stay valid.
    items[static_cast<size_t>(i)] = {i % 7, i};
    HashInsert(t, i % 3, &items[static_cast<size_t>(i)]);
  }
  freedCount = 0;
  HashTableFree(t);
  EXPECT_EQ(freedCount, 50);

  // NULL free function: the items are released with free (ASan checks it).
  TreeHashTable* u = HashTableNew(CompareItems, nullptr, 2);
  for (int i = 0; i < 20; i++) {
    // Must come from malloc, because the table hands it to free.
    Item* it = static_cast<Item*>(malloc(sizeof(Item)));
    *it = {i % 4, i};
    HashInsert(u, i % 2, it);
  }
  HashTableFree(u);
}

TEST(TreeHash, RandomOperationsMatchAPlainMultimap) {
  // The fixed seed repeats the same run every time.
  std::mt19937 rng(7);
  TreeHashTable* t = HashTableNew(CompareItems, KeepItem, 4);
  std::vector<Item> pool(600);
  for (size_t i = 0; i < pool.size(); i++)
    pool[i] = {static_cast<int>(rng() % 40), static_cast<int>(i)};
  // Model: per bucket and key, items in insertion order; the tree answers
  // with the first one still present.
  std::map<std::pair<int, int>, std::vector<Item*>> model;
  std::vector<Item*> present;
  for (int step = 0; step < 4000; step++) {
    // An insert with a full pool or a removal with nothing present falls through to the lookup
    // branch.
    unsigned op = rng() % 3;
    if (op == 0 && present.size() < pool.size()) {
      // The candidate is indexed by the number of items present. With 0, 1 and 2 in and 1 removed,
      // that is item 2, which is still in, so the step is skipped; had 2 been removed, it would go
      // in again.
      Item* it = &pool[present.size()];
      // Reuse items in order; each item goes in once.
      bool already = false;
      for (Item* p : present) already |= p == it;
      if (already) continue;
      HashInsert(t, it->key % 4, it);
      model[{it->key % 4, it->key}].push_back(it);
      present.push_back(it);
    } else if (op == 1 && !present.empty()) {
      size_t k = rng() % present.size();
      Item* it = present[k];
      EXPECT_EQ(HashUnlink(t, it->key % 4, it), 1);
      auto& v = model[{it->key % 4, it->key}];
      v.erase(std::find(v.begin(), v.end(), it));
      present.erase(present.begin() + static_cast<long>(k));
    } else {
      Item key{static_cast<int>(rng() % 40), -1};
      void* got = HashLookup(t, key.key % 4, &key);
      // operator[] makes an empty list for a key never inserted, so an empty list covers both that
      // and a key whose items are all gone.
      auto& v = model[{key.key % 4, key.key}];
      EXPECT_EQ(got == nullptr, v.empty());
      if (got) {
        // The answer holds the key and is one of the present items.
        EXPECT_EQ(static_cast<Item*>(got)->key, key.key);
        // Any present item with the key is accepted, since removing a chain's head changes which
        // one answers.
        EXPECT_NE(std::find(v.begin(), v.end(), static_cast<Item*>(got)), v.end());
      }
    }
  }
  int n = 0;
  // n runs on across the four buckets, giving the total for the whole table.
  for (int b = 0; b < 4; b++) CheckNode(t, t->buckets[b], &n);
  EXPECT_EQ(static_cast<size_t>(n), present.size());
  HashTableFree(t);
}
