// A queue of one value between threads: the sender never waits, the taker may.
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

}  // namespace tolvi
