// zek/nbr/nbr.h - the nbr record encoding: values, encoder, tree decoder
// (parser, and Decoder for one record after another) and pull reader.
#ifndef ZEK_NBR_NBR_H
#define ZEK_NBR_NBR_H

#include "zek/nbr/input_stream.h"
#include "zek/nbr/output_stream.h"
#include "zek/nbr/parser.h"
#include "zek/nbr/reader.h"
#include "zek/nbr/value.h"

#endif  // ZEK_NBR_NBR_H
