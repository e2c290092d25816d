// zek/pml/pml_file.h - the name of a file that pml is read from or written
// to.
//
//   ntv::Unit* p = newNTV(File("p2p_config.pml"));   // read (pml_parser.h)
//   ntvToFormattedPml(u, File("out.pml"));            // write (pml_show.h)
//
// A File only carries the name: the readers and writers open it when they
// run, in text mode, and report a file that cannot be opened by their
// result.  Its own header, so that the writers need not include the parser.
#ifndef ZEK_PML_PML_FILE_H
#define ZEK_PML_PML_FILE_H

#include <fstream>

#include "zek/base/export.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace zek {
namespace pml {

// Names a file to read pml from or write pml to.
class ZEK_API File {
 public:
  File() {}
  File(istr name) : filename_(name) {}  // NOLINT: a name converts to a File
  File(File const& o) = default;
  File& operator=(File const& o) = default;
  File& operator=(istr name) {
    filename_ = String(name);
    return *this;
  }
  String const& filename() const { return filename_; }

  // Opens the file for reading / for writing (truncating) in text mode;
  // answers whether the stream is open.
  bool open(std::ifstream& in) const;
  bool open(std::ofstream& out) const;

 private:
  String filename_;
};

}  // namespace pml
}  // namespace zek

#endif  // ZEK_PML_PML_FILE_H
