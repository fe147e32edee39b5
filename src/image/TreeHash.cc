/*
 * Stores item pointers in buckets of binary search trees, with items that compare equal chained
 * behind the first. Insertion and lookup descend by the table's compare function, while removal
 * finds its node by pointer identity and then repairs the links. A node's link may address a
 * bucket, a child or a chain slot, so a node can be replaced without knowing its parent. Bucket
 * numbers must lie in 0 to bucketCount - 1.
 */
#include "image/TreeHash.h"

#include <cstdlib>

#include "app/Busy.h"
#include "app/Util.h"

TreeHashTable* HashTableNew(TreeHashCompare compare, TreeHashFreeItem freeItem, int bucketCount) {
  TreeHashTable* t = static_cast<TreeHashTable*>(MallocChecked(sizeof(TreeHashTable)));
  t->compare = compare;
  t->freeItem = freeItem;
  t->bucketCount = bucketCount;
  size_t n = bucketCount > 0 ? static_cast<size_t>(bucketCount) : 0;
  t->buckets = static_cast<TreeHashNode**>(MallocChecked(n * sizeof(TreeHashNode*)));
  for (size_t i = 0; i < n; i++) t->buckets[i] = nullptr;
  return t;
}

// Frees the items and everything below n but not n itself, which the caller frees. Both arguments
// must be non-null.
void HashFreeTree(TreeHashFreeItem freeItem, TreeHashNode* n) {
  if (n->left) {
    HashFreeTree(freeItem, n->left);
    free(n->left);
  }
  if (n->right) {
    HashFreeTree(freeItem, n->right);
    free(n->right);
  }
  // Chain nodes have no subtrees; a long chain is walked, not recursed.
  TreeHashNode* c = n->sameKey;
  while (c) {
    TreeHashNode* next = c->sameKey;
    if (c->left) {
      HashFreeTree(freeItem, c->left);
      free(c->left);
    }
    if (c->right) {
      HashFreeTree(freeItem, c->right);
      free(c->right);
    }
    if (c->item) freeItem(c->item);
    free(c);
    c = next;
  }
  if (n->item) freeItem(n->item);
}

void HashTableFree(TreeHashTable* t) {
  if (!t) return;
  TreeHashFreeItem f = t->freeItem ? t->freeItem : free;
  for (int i = 0; i < t->bucketCount; i++) {
    if (!t->buckets[i]) continue;
    HashFreeTree(f, t->buckets[i]);
    free(t->buckets[i]);
  }
  free(t->buckets);
  free(t);
}

void* HashLookup(TreeHashTable* t, int bucket, const void* key) {
  if (!t) return nullptr;
  TreeHashNode* n = t->buckets[bucket];
  while (n) {
    int c = t->compare(n->item, key);
    if (c == 0) return n->item;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// Returns 0 when stored, 1 when there is no table. Equal items are kept, and lookup goes on
// returning the one at the tree node.
int HashInsert(TreeHashTable* t, int bucket, void* item) {
  if (!t) return 1;
  TreeHashNode* nn = static_cast<TreeHashNode*>(MallocChecked(sizeof(TreeHashNode)));
  nn->item = item;
  nn->left = nn->right = nn->sameKey = nullptr;
  nn->link = nullptr;
  TreeHashNode** slot = &t->buckets[bucket];
  while (*slot) {
    TreeHashNode* e = *slot;
    int c = t->compare(e->item, item);
    if (c == 0) {
      // The newcomer goes right behind the tree node, so the old chain's first link must now point
      // into it.
      nn->sameKey = e->sameKey;
      if (nn->sameKey) nn->sameKey->link = &nn->sameKey;
      slot = &e->sameKey;
      break;
    }
    slot = c < 0 ? &e->left : &e->right;
  }
  *slot = nn;
  nn->link = slot;
  return 0;
}

// Compares pointers, not keys, so the right one of several equal items is found.
TreeHashNode* HashFindNode(TreeHashNode* n, void* item) {
  // Iterative depth-first search in the order node, left, right, chain.
  TreeHashNode* stackBuf[64];
  TreeHashNode** stack = stackBuf;
  size_t cap = 64, top = 0;
  if (n) stack[top++] = n;
  TreeHashNode* found = nullptr;
  while (top > 0) {
    TreeHashNode* cur = stack[--top];
    if (cur->item == item) {
      found = cur;
      break;
    }
    // Up to three pushes follow, so room is made first.
    if (top + 3 > cap) {
      size_t ncap = cap * 2;
      TreeHashNode** ns = static_cast<TreeHashNode**>(MallocChecked(ncap * sizeof(TreeHashNode*)));
      for (size_t i = 0; i < top; i++) ns[i] = stack[i];
      if (stack != stackBuf) free(stack);
      stack = ns;
      cap = ncap;
    }
    // Pushed in reverse so that left is visited first.
    if (cur->sameKey) stack[top++] = cur->sameKey;
    if (cur->right) stack[top++] = cur->right;
    if (cur->left) stack[top++] = cur->left;
  }
  if (stack != stackBuf) free(stack);
  return found;
}

// Returns 1 when removed and 0 when not found; a null table or item also gives 1. The item itself
// is not freed.
int HashUnlink(TreeHashTable* t, int bucket, void* item) {
  if (!t || !item) return 1;
  TreeHashNode* n = HashFindNode(t->buckets[bucket], item);
  if (!n) return 0;
  // The next equal item takes over the node's place and subtrees, which keeps the search order.
  if (TreeHashNode* s = n->sameKey) {
    s->left = n->left;
    if (s->left) s->left->link = &s->left;
    s->right = n->right;
    if (s->right) s->right->link = &s->right;
    *n->link = s;
    s->link = n->link;
  } else if (TreeHashNode* l = n->left) {
    *n->link = l;
    l->link = n->link;
    // With the left child moved up, the right subtree is hung whole at the free slot compare leads
    // to. Its items all sort to the same side of the left subtree, so the path of its root holds
    // for the rest.
    if (TreeHashNode* r = n->right) {
      TreeHashNode** slot = &l->left;
      TreeHashNode* cur = l;
      for (;;) {
        int c = t->compare(cur->item, r->item);
        slot = c < 0 ? &cur->left : &cur->right;
        if (!*slot) break;
        cur = *slot;
      }
      *slot = r;
      r->link = slot;
    }
  } else {
    TreeHashNode* r = n->right;
    *n->link = r;
    if (r) r->link = n->link;
  }
  free(n);
  return 1;
}
