#include "output/OutputPath.h"

const char *buildOutputPath(RunOptions &options, const MemberHeader &header) {
  const uint8_t *name = header.name;
  uint8_t start = 0;
  for (uint8_t i = 0; i < header.nameLength; i++) {
    if (isLeadByte(name[i]))
      i++;
    else if (isSeparator(name[i]))
      start = (uint8_t)(i + 1);
  }
  char *out = options.pathBuffer + options.prefixEnd;
  const unsigned room = kPathBufferSize - 1u - options.prefixEnd;
  const unsigned length =
      header.nameLength > start ? header.nameLength - start : 0u;
  if (length > room)
    return nullptr;
  for (unsigned i = 0; i < length; i++)
    out[i] = (char)name[start + i];
  out[length] = 0;
  return options.pathBuffer;
}

void makeDirectories(DosServices &dos, char *path) {
  if (!path[0])
    return;
  for (char *p = path + 1; *p; p++) {
    if (isLeadByte((uint8_t)*p)) {
      if (!p[1])
        break;
      p++;
    } else if (isSeparator((uint8_t)*p)) {
      *p = 0;
      dos.makeDirectory(path);
      *p = '\\';
    }
  }
}
