// The read-ahead queue: the nodes with subdirectories that nobody has begun,
// as a heap in the walk's order of those subdirectories, so that workers
// begin first what the walk needs first. Touched under the workers' lock
// alone.
#ifndef DIRPEEK_SEARCH_READ_AHEAD_QUEUE_H_
#define DIRPEEK_SEARCH_READ_AHEAD_QUEUE_H_

#include <cstdint>
#include <vector>

#include "search/walk_node.h"

struct ReadAheadQueue {
  std::vector<Node*> heap;
};

inline bool isEmpty(const ReadAheadQueue& queue) {
  return queue.heap.empty();
}

// The node whose next subdirectory to begin comes first.
inline Node& first(const ReadAheadQueue& queue) {
  return *queue.heap.front();
}

// Queues `node`, whose answer is complete, when it has subdirectories that
// nobody has begun; false when it has none or there is no memory for it.
bool enqueue(ReadAheadQueue& queue, Node& node);

// Subdirectory `i` of `parent`, the next that nobody has begun, has been
// begun: the parent's next comes later, or it leaves the queue.
void markBegun(ReadAheadQueue& queue, Node& parent, std::uint32_t i);

// Empties the queue and gives its memory back.
void clear(ReadAheadQueue& queue);

#endif  // DIRPEEK_SEARCH_READ_AHEAD_QUEUE_H_
