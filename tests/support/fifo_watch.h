// Keeps a test that must never open a FIFO from hanging when it does: while
// the watch lives, any reader that opens the FIFO gets a writer that comes
// and goes at once (end of file), and the watch remembers that one came.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace ko_test {

class FifoReaderWatch {
 public:
  explicit FifoReaderWatch(const std::string& fifo);
  ~FifoReaderWatch();
  FifoReaderWatch(const FifoReaderWatch&) = delete;
  FifoReaderWatch& operator=(const FifoReaderWatch&) = delete;

  // Stops watching; true when some reader opened the FIFO meanwhile.
  bool ReaderCame();

 private:
  std::string fifo_;
  std::atomic<bool> done_{false};
  std::atomic<bool> reader_came_{false};
  std::thread thread_;
};

}  // namespace ko_test
