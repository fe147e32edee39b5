// Buckets of unbalanced search trees with chains of equal keys. The caller
// computes the bucket of a key; the table never hashes.
#pragma once

struct TreeHashNode {
  void* item;
  TreeHashNode* left;     // items for which compare(item here, item) < 0
  TreeHashNode* right;    // items for which compare(item here, item) > 0
  TreeHashNode* sameKey;  // further items equal to this one, newest first
  TreeHashNode** link;    // the pointer that points at this node
};

typedef int (*TreeHashCompare)(const void* stored, const void* key);
typedef void (*TreeHashFreeItem)(void* item);

struct TreeHashTable {
  TreeHashCompare compare;
  TreeHashFreeItem freeItem;  // NULL: free()
  TreeHashNode** buckets;
  int bucketCount;
};

TreeHashTable* HashTableNew(TreeHashCompare compare, TreeHashFreeItem freeItem, int bucketCount);
void HashTableFree(TreeHashTable* table);
void* HashLookup(TreeHashTable* table, int bucket, const void* key);
int HashInsert(TreeHashTable* table, int bucket, void* item);
int HashUnlink(TreeHashTable* table, int bucket, void* item);
TreeHashNode* HashFindNode(TreeHashNode* node, void* item);
void HashFreeTree(TreeHashFreeItem freeItem, TreeHashNode* node);
