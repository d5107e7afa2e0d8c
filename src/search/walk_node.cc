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

void freeSubtree(Node* node) {
  if (node != nullptr) {
    freeBelow(*node);
    delete node;
  }
}

void freeBelow(Node& node) {
  for (std::size_t i = 0; node.children != nullptr && i < node.answer.subdirectories.size(); ++i) {
    freeSubtree(node.children[i].exchange(nullptr));
  }
}
