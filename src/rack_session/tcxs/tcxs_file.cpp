/*
 * Reads a session file whole through one descriptor and turns every open or read failure into one
 * of the two exceptions the header names. Read opens the file, sizes the string from fstat and
 * appends chunks until end of file. ThrowCannotRead decides which exception applies from errno,
 * and line_reads counts lines in the stored text only.
 */
#include "rack_session/tcxs/tcxs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "platform/port.h"
#include "rack_session/xml/xml_parser.h"

namespace tc_session {

namespace {

[[noreturn]] void ThrowCannotRead(const std::string& path, int error) {
  // EISDIR and ENXIO are the two errno values that get a plain runtime_error naming the kind of
  // object; any other errno is tagged with the path, and 0 becomes EIO so the tag never reads as
  // success.
  if (error == EISDIR || error == ENXIO)
    throw std::runtime_error(std::string("Cannot read session - the source path names ") +
                             (error == EISDIR ? "a folder"
                                              : "something other than a regular file (a FIFO, device or socket)") +
                             ": \"" + path + "\"");
  BOOST_THROW_EXCEPTION(xml_parser_failed_to_open_file() << tag_errinfo_xml_file_path(path)
                                                         << boost::errinfo_errno(error ? error : EIO));
}

}  // namespace

TcxsFile TcxsFile::Read(const std::string& path) {
  // Never blocking, the kind confirmed on the descriptor: a FIFO or device
  // put at the name is refused, not waited on.
  ko_port::UniqueFd fd(ko_port::OpenRegularFile(path, O_RDONLY, 0));
  // errno is read straight after the failed open, before anything else can change it.
  if (!fd.valid()) ThrowCannotRead(path, errno);
  std::string text;
  struct stat st {};
  // The reserve is only a hint: when fstat fails or reports size 0, the appends below grow the
  // string instead.
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ThrowCannotRead(path, errno);
    }
  }
  return TcxsFile(path, std::move(text));
}

uint32_t TcxsFile::line_reads() const {
  // For example "a\nb" gives 1 + 1 = 2, empty text gives 1, and a trailing line feed adds one
  // more.
  return static_cast<uint32_t>(std::count(text_.begin(), text_.end(), '\n')) + 1;
}

}  // namespace tc_session
