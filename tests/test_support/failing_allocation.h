// A global allocator for the test programs that link failing_allocation.cc:
// operator new throws std::bad_alloc whenever the rule that a test sets says
// so, on whatever thread asks.
#ifndef DIRPEEK_TESTS_TEST_SUPPORT_FAILING_ALLOCATION_H_
#define DIRPEEK_TESTS_TEST_SUPPORT_FAILING_ALLOCATION_H_

#include <atomic>

// Asked at every allocation while set; null: never fail. The rule must not
// allocate.
using AllocationRule = bool (*)();
extern std::atomic<AllocationRule> allocationFails;

#endif  // DIRPEEK_TESTS_TEST_SUPPORT_FAILING_ALLOCATION_H_
