// Where the executable a file starts with ends, by the executable's own
// headers: what its loader takes of the file, as opposed to what has been
// appended behind it.
//
// - MS-DOS (MZ): bytes in the last 512-byte page at offset 2 (0 for a full
//   page), pages at offset 4.
// - Windows (PE, an MZ header whose e_lfanew leads to "PE\0\0"): the end of
//   the headers and of every section's raw data.
// - ELF, 32- and 64-bit, little-endian: the end of the program header table
//   and of every segment's bytes in the file (what the loader maps; section
//   headers and sections outside the segments may follow).
//
// Every field is taken as hostile: an offset or size that overflows, or
// leads outside the file, makes the image unknown.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ExecutableKind {
  none, // no header of the three
  mz,
  pe,
  elf,
};

struct ExecutableImage {
  ExecutableKind kind;
  size_t end; // the first byte behind the image; 0 when it is not known
};

ExecutableImage executableImageOf(const uint8_t *data, size_t size);

// The kind alone, by the first bytes: "MZ" (a PE file is an MZ file too
// here), or ELF's magic.
ExecutableKind executableKindOf(const uint8_t *data, size_t size);

// Where an MS-DOS executable's header says its image ends (which, for a
// Windows program, is its MS-DOS part), or 0 when the header says nothing
// sound.
size_t mzImageEnd(const uint8_t *data, size_t size);
