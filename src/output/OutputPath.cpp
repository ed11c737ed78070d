#include "output/OutputPath.h"

#include "archive/ByteClasses.h"

// Bytes of the character at name[i] within length: a lead byte takes the byte
// after it along, unless the name ends first.
static uint8_t characterLength(const uint8_t *name, uint8_t i, uint8_t length) {
  return isLeadByte(name[i]) && i + 1 < length ? 2 : 1;
}

// The same by the run's rule: in UTF-8 names every byte stands alone.
static uint8_t characterLength(const RunOptions &options, const uint8_t *name,
                               uint8_t i, uint8_t length) {
  return options.namesAreUtf8 ? 1 : characterLength(name, i, length);
}

static bool isDotComponent(const uint8_t *c, uint8_t length) {
  return (length == 1 && c[0] == '.') ||
         (length == 2 && c[0] == '.' && c[1] == '.');
}

// Any byte before a colon makes a drive: DOS and Windows read the first two
// bytes of a path so whatever the first one is (and a drive that does not
// exist is still no directory below the output), and a lead byte does not
// take a colon along as its second byte.
static bool startsWithDrive(const uint8_t *name, uint8_t i, uint8_t length) {
  return i + 1 < length && name[i + 1] == ':';
}

static uint8_t nameLengthToNul(const MemberHeader &header) {
  uint8_t length = 0;
  while (length < header.nameLength && header.name[length] != 0)
    length++;
  return length;
}

const char *buildOutputPath(RunOptions &options, const MemberHeader &header) {
  const uint8_t *name = header.name;
  const uint8_t length = nameLengthToNul(header);

  // Without keepPaths only what follows the last separator is kept.
  uint8_t i = 0;
  if (!options.keepPaths) {
    for (uint8_t j = 0; j < length;
         j = (uint8_t)(j + characterLength(options, name, j, length)))
      if (isSeparator(name[j]))
        i = (uint8_t)(j + 1);
  }

  char *const path = options.pathBuffer;
  const uint8_t start = options.prefixEnd;
  uint8_t end = start;
  // A drive is dropped where it would stand at the front of the path, and
  // anywhere in front of a kept name.
  const bool dropDrive = options.keepPaths || start == 0;
  while (i < length) {
    if (isSeparator(name[i])) { // in front, or one of a run
      i++;
      continue;
    }
    if (end == start && dropDrive && startsWithDrive(name, i, length)) {
      i = (uint8_t)(i + 2);
      continue;
    }
    uint8_t j = i;
    while (j < length && !isSeparator(name[j]))
      j = (uint8_t)(j + characterLength(options, name, j, length));
    // The separator behind a component goes along with it.
    const uint8_t next = j < length ? (uint8_t)(j + 1) : j;
    if (!isDotComponent(name + i, (uint8_t)(j - i))) {
      if (next - i > kMaxPathLength - end)
        return nullptr;
      for (; i < next; i++)
        path[end++] = (char)name[i];
    }
    i = next;
  }
  path[end] = 0;
  return path;
}

char *batchOutputPath(const RunOptions &options, MemberHeader &header) {
  uint8_t *name = header.name;
  const uint8_t length = nameLengthToNul(header);
  uint8_t end = 0;
  while (end < length && !isSeparator(name[end]))
    end = (uint8_t)(end + characterLength(options, name, end, length));
  // The header area has room for a NUL behind the longest name.
  name[end] = 0;
  return (char *)name;
}

void makeDirectories(DosServices &dos, char *path, bool namesAreUtf8) {
  if (!path[0])
    return;
  const bool twoByte = !namesAreUtf8;
  // The first character is never a cut point, whatever its width.
  char *p = path + (twoByte && isLeadByte((uint8_t)path[0]) && path[1] ? 2 : 1);
  for (; *p; p++) {
    if (twoByte && isLeadByte((uint8_t)*p)) {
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
