// Where printed lines go: standard output, a string, or the window's log.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tolvi {

class Writer {
 public:
  virtual ~Writer() = default;
  // Errors are swallowed: nobody can be told that the output is gone.
  virtual void write(std::string_view s) = 0;
};

class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view s) override;

 private:
  int fd_;
};

// Collects the text; safe to write from several threads.
class StringWriter : public Writer {
 public:
  void write(std::string_view s) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_.append(s);
  }
  std::string text() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

}  // namespace tolvi
