/*
 * A background thread tries every 20 ms to open the FIFO for writing without blocking; ReaderCame
 * stops and joins it.
 */
#include "support/fifo_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace ko_test {

FifoReaderWatch::FifoReaderWatch(const std::string& fifo) : fifo_(fifo) {
  thread_ = std::thread([this] {
    while (!done_) {
      // Succeeds only while a reader holds the FIFO open.
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // The open succeeds only while a reader waits, and the close right after gives that reader
      // end of file.
      if (fd >= 0) {
        reader_came_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

// The thread must be joined before the members it reads are destroyed.
FifoReaderWatch::~FifoReaderWatch() { ReaderCame(); }

bool FifoReaderWatch::ReaderCame() {
  done_ = true;
  if (thread_.joinable()) thread_.join();
  return reader_came_;
}

}  // namespace ko_test
