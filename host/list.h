// A growable array: the one container the token model and the core need.
// Not <vector>: see "Headers the core may include" in CONTRIBUTING.md.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <new>
#include <utility>

#include "assertion.h"

namespace ravelin {

// Elements must move without throwing, so that growing never loses one.
template <typename T>
class List {
 public:
  List() noexcept = default;
  List(std::initializer_list<T> items) : List(items.begin(), items.end()) {}
  // Delegates to the default constructor, so that the destructor frees what
  // was copied when a copy throws.
  List(const T* first, const T* last) : List() {
    RAVELIN_ASSERT(first <= last);
    reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) push_back(*first);
  }
  List(const List& other) : List(other.begin(), other.end()) {}
  // Leaves `other` empty.
  List(List&& other) noexcept { swap(other); }
  // A copy that throws leaves this list as it was.
  List& operator=(const List& other) {
    if (this != &other) {
      List copy(other);
      swap(copy);
    }
    return *this;
  }
  List& operator=(List&& other) noexcept {
    List moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~List() {
    clear();
    deallocate(items_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t index) {
    RAVELIN_ASSERT(index < size_);
    return items_[index];
  }
  const T& operator[](std::size_t index) const {
    RAVELIN_ASSERT(index < size_);
    return items_[index];
  }
  T& back() {
    RAVELIN_ASSERT(size_ > 0);
    return items_[size_ - 1];
  }
  const T& back() const {
    RAVELIN_ASSERT(size_ > 0);
    return items_[size_ - 1];
  }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  // `value` may be an element of this list: when the list grows, the new
  // element is made before the old ones move.
  template <typename Value>
  void emplace_back(Value&& value) {
    if (size_ < capacity_) {
      new (items_ + size_) T(std::forward<Value>(value));
      ++size_;
      return;
    }
    if (capacity_ > max_capacity() / 2) throw std::bad_alloc();
    const std::size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    T* const items = allocate(capacity);
    try {
      new (items + size_) T(std::forward<Value>(value));
    } catch (...) {
      deallocate(items);
      throw;
    }
    move_into(items);
    capacity_ = capacity;
    ++size_;
  }
  void pop_back() noexcept {
    RAVELIN_ASSERT(size_ > 0);
    items_[--size_].~T();
  }
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    move_into(allocate(capacity));
    capacity_ = capacity;
  }
  // Destroys every element; the memory stays for reuse.
  void clear() noexcept {
    while (size_ > 0) pop_back();
  }
  void swap(List& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const List& a, const List& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t index = 0; index < a.size_; ++index) {
      if (!(a.items_[index] == b.items_[index])) return false;
    }
    return true;
  }
  friend bool operator!=(const List& a, const List& b) { return !(a == b); }

 private:
  static constexpr std::size_t max_capacity() { return static_cast<std::size_t>(-1) / sizeof(T); }
  // Plain operator new guarantees only the default alignment.
  static constexpr bool over_aligned() { return alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }

  static T* allocate(std::size_t capacity) {
    if (capacity > max_capacity()) throw std::bad_alloc();
    if constexpr (over_aligned()) {
      return static_cast<T*>(::operator new(capacity * sizeof(T), std::align_val_t(alignof(T))));
    } else {
      return static_cast<T*>(::operator new(capacity * sizeof(T)));
    }
  }
  static void deallocate(T* items) noexcept {
    if constexpr (over_aligned()) {
      ::operator delete(items, std::align_val_t(alignof(T)));
    } else {
      ::operator delete(items);
    }
  }
  // Moves the elements into `items`, which takes the old storage's place.
  void move_into(T* items) noexcept {
    static_assert(noexcept(T(std::declval<T&&>())), "List elements must move without throwing");
    for (std::size_t index = 0; index < size_; ++index) {
      new (items + index) T(std::move(items_[index]));
      items_[index].~T();
    }
    deallocate(items_);
    items_ = items;
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ravelin
