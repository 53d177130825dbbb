// The private file a conversion is built in. It lies in the target's folder,
// so that the finished session replaces the target by one atomic rename:
// until then the target path keeps what it held, whatever fails or kills the
// process. Nothing but the conversion knows the file, so work on it needs no
// durable writes; the one durable write is the finished file.
#pragma once

#include <string>

class WorkingFile {
 public:
  // Refuses a target that is not a regular file where it exists, and a
  // target whose folder leaves no room for the working file's names; then
  // creates the working file exclusively. Throws std::runtime_error; nothing
  // has been written then.
  explicit WorkingFile(const std::string& target);
  // Discard() unless committed.
  ~WorkingFile();
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;

  const std::string& path() const { return path_; }

  // Creates, empty, a second private file beside the first, for the finished
  // session to be written into whole; from then on Commit puts this one in
  // place. Throws like the constructor.
  const std::string& CreateFinishedFile();
  // Deletes the first file and its side files once the finished file holds
  // the session. Never throws.
  void DropFirstFile() noexcept;

  // Makes the working file (the finished one, where created) durable,
  // renames it over the target, makes the rename durable and removes the
  // replaced target's side files. Every connection to the working file must
  // be closed.
  void Commit();
  // Deletes the working files and their side files. Never throws.
  void Discard() noexcept;

  // The leaf name a working file for `target_leaf` starts with; exposed for
  // tests that look for leftovers.
  static std::string LeafPrefix(const std::string& target_leaf);
  static const char* LeafSuffix();

 private:
  std::string target_;
  std::string folder_;
  std::string path_;
  std::string prefix_;
  std::string finished_;
};
