// What the compiler may call on its own in a program without a C library:
// block copies, fills and comparisons, and the slot of a pure virtual
// function.
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

extern "C" void *memcpy(void *dest, const void *src, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  while (n--)
    *d++ = *s++;
  return dest;
}

extern "C" void *memmove(void *dest, const void *src, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  if (d <= s || d >= s + n)
    return memcpy(dest, src, n);
  while (n--)
    d[n] = s[n];
  return dest;
}

extern "C" void *memset(void *dest, int c, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  while (n--)
    *d++ = (uint8_t)c;
  return dest;
}

extern "C" int memcmp(const void *a, const void *b, size_t n) {
  const uint8_t *p = static_cast<const uint8_t *>(a);
  const uint8_t *q = static_cast<const uint8_t *>(b);
  for (; n; n--, p++, q++)
    if (*p != *q)
      return *p - *q;
  return 0;
}

// Never called: every object is of a complete class. Ends the program with
// exit code 1 should it happen all the same.
extern "C" void __cxa_pure_virtual() { ExitProcess(1); }
