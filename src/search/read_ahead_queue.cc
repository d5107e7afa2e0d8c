#include "search/read_ahead_queue.h"

#include <algorithm>
#include <new>

namespace {

// Whether the next subdirectory of `a` to begin comes before that of `b` in
// the walk's order: the two sequences of indices that lead to them from the
// top are compared where they part.
bool nextComesFirst(const Node* a, const Node* b) {
  std::uint32_t ia = a->nextToBegin;
  std::uint32_t ib = b->nextToBegin;
  while (a->depth > b->depth) {
    ia = a->index;
    a = a->parent;
  }
  while (b->depth > a->depth) {
    ib = b->index;
    b = b->parent;
  }
  while (a != b) {
    ia = a->index;
    ib = b->index;
    a = a->parent;
    b = b->parent;
  }
  return ia < ib;
}

// The heap order: the node whose next subdirectory comes first is on top.
bool comesLater(const Node* a, const Node* b) {
  return nextComesFirst(b, a);
}

}  // namespace

bool enqueue(ReadAheadQueue& queue, Node& node) {
  if (node.nextToBegin >= node.answer.subdirectories.size()) {
    return false;
  }
  try {
    queue.heap.push_back(&node);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::push_heap(queue.heap.begin(), queue.heap.end(), comesLater);
  node.queued = true;
  return true;
}

void markBegun(ReadAheadQueue& queue, Node& parent, std::uint32_t i) {
  std::vector<Node*>& heap = queue.heap;
  // Whoever begins one takes the first in the walk's order, so a queued
  // parent is on top.
  const bool last = i + 1 == parent.answer.subdirectories.size();
  if (!parent.queued) {
    parent.nextToBegin = i + 1;
  } else if (heap.front() == &parent) {
    std::pop_heap(heap.begin(), heap.end(), comesLater);
    parent.nextToBegin = i + 1;
    if (last) {
      heap.pop_back();
      parent.queued = false;
    } else {
      std::push_heap(heap.begin(), heap.end(), comesLater);
    }
  } else {
    parent.nextToBegin = i + 1;
    if (last) {
      heap.erase(std::find(heap.begin(), heap.end(), &parent));
      parent.queued = false;
    }
    std::make_heap(heap.begin(), heap.end(), comesLater);
  }
}

void clear(ReadAheadQueue& queue) {
  for (Node* node : queue.heap) {
    node->queued = false;
  }
  queue.heap = std::vector<Node*>();
}
