// zek/base/export.h - ZEK_API, the mark of a name that librdnzek.so exports.
//
// The library is built with hidden visibility: only classes, functions and
// variables marked ZEK_API are in its dynamic symbol table, so internal names
// (zek::os, zek::detail, helpers of one source) cannot be linked against and
// can change freely.  Mark a class (`class ZEK_API Foo`) to export all its
// members, its vtable and its type information; the latter matters for every
// type that is thrown or caught across the library boundary.  Inline and
// template code in headers needs no mark (inline functions are hidden too,
// each side keeps its own copy), with one exception: a class template with a
// static data member that must be one object in the process (Singleton_T) is
// marked, so the library's instantiations and the program's are merged.
// Functions of zek::detail and zek::os are marked only when inline code or a
// macro of a public header calls them; scripts/check-exports keeps the list.
#ifndef ZEK_BASE_EXPORT_H
#define ZEK_BASE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define ZEK_API __attribute__((visibility("default")))
#else
#define ZEK_API
#endif

#endif  // ZEK_BASE_EXPORT_H
