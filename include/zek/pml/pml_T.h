// zek/pml/pml_T.h - everything of pml in one include: the lexer, the parser,
// the document tree with its typed values, the writers and the stream
// binding (Field__, codec).
#ifndef ZEK_PML_PML_T_H
#define ZEK_PML_PML_T_H

#include "zek/pml/ntv.h"
#include "zek/pml/ntv_stl.h"
#include "zek/pml/pml_lexer.h"
#include "zek/pml/pml_parser.h"
#include "zek/pml/pml_show.h"
#include "zek/pml/pml_stream.h"
#include "zek/pml/show_mode.h"

#endif  // ZEK_PML_PML_T_H
