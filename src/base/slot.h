// Hand-overs between threads: a queue of one value, where the sender never
// waits and the taker may, and a count of running tasks to wait for.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace tolvi {

template <class T>
class Slot {
 public:
  // Never blocks; a value offered while the slot is full is dropped.
  bool offer(T v) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (v_) return false;
      v_ = std::move(v);
    }
    cv_.notify_one();
    return true;
  }
  // Waits, without a limit, for a value and takes it out.
  T take() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return v_.has_value(); });
    T v = std::move(*v_);
    v_.reset();
    return v;
  }
  // Empties the slot without waiting.
  void drain() {
    std::lock_guard<std::mutex> lock(mu_);
    v_.reset();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> v_;
};

// Counts running tasks; wait returns once there are none.
class WaitGroup {
 public:
  void add() {
    std::lock_guard<std::mutex> lock(mu_);
    ++n_;
  }
  void done() {
    std::lock_guard<std::mutex> lock(mu_);
    if (--n_ == 0) cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return n_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

}  // namespace tolvi
