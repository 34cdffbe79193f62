#pragma once
// Storage for one object kept for the whole fuzzing run: every input makes a
// new object in it and destroys it at its end, so each input starts from
// exactly a new object (a crash replays from its input alone) and frees what
// it allocated (no false leak reports), without the cost of fresh memory for
// every input.

#include <memory>
#include <new>

template <class T>
class FreshObject {
 public:
  // The new object; destroyed when the lease goes.
  class Lease {
   public:
    explicit Lease(T* object) : object_(object) {}
    ~Lease() { std::destroy_at(object_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

   private:
    T* object_;
  };

  FreshObject() = default;
  FreshObject(const FreshObject&) = delete;
  FreshObject& operator=(const FreshObject&) = delete;

  // Only one lease at a time.
  [[nodiscard]] Lease Make() { return Lease(std::construct_at(reinterpret_cast<T*>(storage_))); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};
