#include "test_support/failing_allocation.h"

#include <cstdlib>
#include <new>

std::atomic<AllocationRule> allocationFails{nullptr};

void* operator new(std::size_t size) {
  const AllocationRule rule = allocationFails.load();
  if (rule != nullptr && rule()) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
// The forms that return null rather than throw follow the same rule.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  const AllocationRule rule = allocationFails.load();
  if (rule != nullptr && rule()) {
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
