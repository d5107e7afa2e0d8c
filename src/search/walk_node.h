// A directory of the walk, from the moment the walk or a worker begins it
// until the walk is done with it and everything below it: its place in the
// walk's order, its level, its answer, and its subdirectories' nodes.
#ifndef DIRPEEK_SEARCH_WALK_NODE_H_
#define DIRPEEK_SEARCH_WALK_NODE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "search/loop_check.h"
#include "search/read_directory.h"

struct Node {
  // Who has the node, and how far its reading went.
  enum class State : unsigned char {
    kReading,     // a worker reads it
    kReady,       // a worker has read it; its answer is complete
    kGivenBack,   // a worker could not read it: the walk reads it
    kHandedOver,  // the walk waited for it: a worker handed its match over
    kWalks,       // the walk reads it, or has
  };

  Node* parent = nullptr;
  std::uint32_t index = 0;  // among its parent's subdirectories
  std::uint32_t depth = 0;
  WalkLevel level;  // its directory part and its place in the loop check

  // Written by whoever reads it, and read by the walk once it has it.
  Answer answer;
  // For each subdirectory, the node it has become, once the walk or a worker
  // has begun it (under the workers' lock, but for the only subdirectory of a
  // node a worker has just read, which that worker begins); each is its
  // parent's until the walk is done with it.
  std::unique_ptr<std::atomic<Node*>[]> children;

  // Set by the walk when it waits for a worker's reading of it.
  std::atomic<bool> wanted{false};

  // Changed under the workers' lock, or by the worker reading down a chain.
  // A worker makes it kReady last, once it is done with the node: the walk
  // may then take the node without the lock.
  std::atomic<State> state{State::kWalks};
  // Under the workers' lock (or by whoever alone has the node): the next
  // subdirectory that nobody has begun,
  // whether the node is in the read-ahead queue for it, and what the node
  // counts as ahead of the walk.
  std::uint32_t nextToBegin = 0;
  bool queued = false;
  std::size_t charged = 0;
  // The worker that began reading it, in whose memory it mostly is and which
  // frees it once the walk is done with it; -1 for the walk's own.
  std::int16_t reader = -1;

  std::uint32_t nextToVisit = 0;  // the walk's own
};

// Makes `node`, made for it, subdirectory `i` of `parent`; its name stays in
// the parent's answer as long as the node lives.
void placeChild(Node& parent, std::uint32_t i, Node& node);

// Makes room for a node for each of `node`'s subdirectories; false without
// memory for it.
bool makeChildren(Node& node);

// Frees the nodes below `node`, or `node` and those below it, however deep,
// in a loop.
void freeBelow(Node& node);
void freeSubtree(Node* node);

// Lets go of all that `held` holds, and of its memory: assigning an empty
// value to a string keeps the memory it had, which the budget would no
// longer count.
template <typename T>
void release(T& held) {
  const T released = std::move(held);
  held = T{};
}

#endif  // DIRPEEK_SEARCH_WALK_NODE_H_
