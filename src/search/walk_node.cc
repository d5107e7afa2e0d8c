#include "search/walk_node.h"

#include <new>

void placeChild(Node& parent, std::uint32_t i, Node& node) {
  const Subdirectory& subdirectory = parent.answer.subdirectories[i];
  makeLevel(node.level, parent.level, parent.answer.subdirectoryName(subdirectory),
            subdirectory.link);
  node.parent = &parent;
  node.index = i;
  node.depth = parent.depth + 1;
  parent.children[i].store(&node, std::memory_order_release);
}

bool makeChildren(Node& node) {
  const std::size_t count = node.answer.subdirectories.size();
  if (count == 0) {
    return true;
  }
  node.children.reset(new (std::nothrow) std::atomic<Node*>[count]());
  return node.children != nullptr;
}

// Depth first without a stack: each node is left for its first child still
// there, and freed once it has none, for its parent to go on with the next
// (a child knows its parent and its index).
void freeBelow(Node& root) {
  Node* node = &root;
  std::size_t next = 0;  // the first of `node`'s children not yet looked at
  for (;;) {
    Node* child = nullptr;
    for (;
         child == nullptr && node->children != nullptr && next < node->answer.subdirectories.size();
         ++next) {
      child = node->children[next].exchange(nullptr);
    }
    if (child != nullptr) {
      node = child;
      next = 0;
      continue;
    }
    if (node == &root) {
      return;
    }
    Node* const parent = node->parent;
    next = node->index + 1;
    delete node;
    node = parent;
  }
}

void freeSubtree(Node* node) {
  if (node != nullptr) {
    freeBelow(*node);
    delete node;
  }
}
