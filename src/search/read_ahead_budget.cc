#include "search/read_ahead_budget.h"

bool Allowance::allows(std::size_t bytes) {
  while (bytes > granted) {
    if (ahead->fetch_add(kBudgetChunk) + kBudgetChunk > kBudget) {
      ahead->fetch_sub(kBudgetChunk);
      return false;
    }
    granted += kBudgetChunk;
    taken += kBudgetChunk;
  }
  return true;
}

void charge(ReadAheadBudget& budget, std::size_t bytes) {
  budget.ahead += bytes;
  if (budget.ahead >= kBudget) {
    budget.full = true;
  }
}

bool discharge(ReadAheadBudget& budget, std::size_t charged) {
  // What workers took from the budget while they read counts too.
  if (budget.ahead >= kBudget) {
    budget.full = true;
  }
  const std::size_t ahead = budget.ahead -= charged;
  return (budget.full && ahead <= kBudgetResumes) || budget.memoryShort;
}

void resume(ReadAheadBudget& budget) {
  budget.full = false;
  budget.memoryShort = false;
}

void clearAhead(ReadAheadBudget& budget) {
  budget.ahead = 0;
  budget.full = false;
}
