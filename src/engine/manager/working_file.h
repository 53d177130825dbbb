// The private files a conversion is built in. They lie in a private folder
// beside the target, so that the finished session replaces the target by
// one atomic rename: until then the target path keeps what it held, whatever
// fails or kills the process. Nothing but the conversion knows the files, so
// work on them needs no durable writes; the one durable write is the
// finished file.
//
// The files follow common/working_files.h: the folder, held for the whole
// conversion and reached through its descriptor, and the working files in
// it, written in place by the steps, the legacy library included. What
// killed conversions onto the same target left is removed before a new one
// starts.
#pragma once

#include <string>

#include "common/working_files.h"

class WorkingFile {
 public:
  // Refuses a target that is not a regular file where it exists, and a file
  // in a private folder a running conversion holds (this process's
  // included); removes what killed conversions onto the target left; then
  // creates the private folder, refuses a target whose working files' paths,
  // as SQLite is given them there, would be too long for it, and creates the
  // working file. Throws std::runtime_error or
  // boost::filesystem::filesystem_error; nothing has been written then.
  explicit WorkingFile(const std::string& target);
  // Discard() unless committed.
  ~WorkingFile();
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;

  const std::string& path() const { return first_.path(); }

  // Creates, empty, a second private file beside the first, for the finished
  // session to be written into whole; from then on Commit puts this one in
  // place. Throws like the constructor.
  const std::string& CreateFinishedFile();
  // Deletes the first file and its side files once the finished file holds
  // the session. Never throws.
  void DropFirstFile() noexcept;

  // Puts the working file (the finished one, where created) in place of the
  // target (target_replacement::Replace: owner and permission bits,
  // durability, the previous target's journal settled, one rename). Every
  // connection to the working file must be closed.
  void Commit();
  // Deletes the working files and their side files. Never throws.
  void Discard() noexcept;
  // Throws the error naming a working file whose name no longer names the
  // file created there (mixer_session::throw_replaced_working_file): put in
  // its place by someone else, it is the cause of whatever failed.
  void RefuseReplacedFiles() const;

 private:
  std::string target_;
  working_files::PrivateFolder folder_;
  working_files::HeldFile first_;
  working_files::HeldFile finished_;
};
