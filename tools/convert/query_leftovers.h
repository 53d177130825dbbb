// What a compatibility query may leave in the temporary folder. The library
// reads a source that it may not read in place from a copy it makes there,
// in a private folder named after the source's leaf as the working-file
// rule names a conversion's folder beside its target. A query killed before
// it removed the copy leaves it; the host removes it, and says so where it
// cannot.
#pragma once

#include <set>
#include <string>
#include <vector>

class QueryLeftovers {
 public:
  // Notes the private folders for a query of `source` already in the
  // temporary folder (other queries', running or killed): made before this
  // query, none of them is its.
  explicit QueryLeftovers(const std::string& source);

  // Removes every such folder of the user's that no query holds, a killed
  // query's included. Returns the paths of those made since this object was
  // and still there though nobody holds them: the copies this query left
  // and that could not be removed. Never throws.
  std::vector<std::string> Remove() const;

  // The folder the copy is made in.
  const std::string& folder() const { return folder_; }

 private:
  std::vector<std::string> UnheldSince() const;

  std::string folder_;
  // The source's leaf as the query names its copy's folder after it.
  std::string leaf_;
  std::set<std::string> before_;
};
