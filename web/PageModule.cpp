// What the page needs of the module beyond include/sfx/sfx.h, whose
// functions it calls directly: a member's bytes held where JavaScript can
// copy them, since a callback of the page's cannot be handed to C, and the
// reason a call trapped.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "sfx/sfx.h"

namespace {

// The bytes of the member read last. The page reads one member at a time.
struct Kept {
  uint8_t *data = nullptr;
  size_t size = 0, room = 0;

  void clear() {
    std::free(data);
    *this = Kept();
  }
};

Kept kept;
std::string fault;

int keep(void *context, const void *data, size_t size) {
  Kept &k = *static_cast<Kept *>(context);
  if (size > k.room - k.size) {
    size_t room = k.room ? k.room : 65536;
    while (room - k.size < size)
      room *= 2;
    uint8_t *grown = static_cast<uint8_t *>(std::realloc(k.data, room));
    if (!grown)
      return 1;
    k.data = grown;
    k.room = room;
  }
  std::memcpy(k.data + k.size, data, size);
  k.size += size;
  return 0;
}

} // namespace

extern "C" {

// Decodes member index of archive and checks it, as sfx_archive_read_member
// does, and returns its code. keep: 0 drops the bytes, 1 keeps them at
// page_data(), 2 keeps them read in the archive's code page as UTF-8 text
// (the message).
__attribute__((export_name("page_read_member"))) int
page_read_member(sfx_archive *archive, uint32_t index, int keepBytes) {
  kept.clear();
  const int code = sfx_archive_read_member(archive, index,
                                           keepBytes ? keep : nullptr, &kept);
  if (keepBytes == 2 && code == SFX_OK) {
    char *text = nullptr;
    const int converted =
        sfx_archive_text(archive, kept.data, kept.size, &text);
    kept.clear();
    if (converted != SFX_OK)
      return converted;
    kept.data = reinterpret_cast<uint8_t *>(text);
    kept.size = kept.room = std::strlen(text);
  }
  return code;
}

__attribute__((export_name("page_data"))) const uint8_t *page_data(void) {
  return kept.data;
}

__attribute__((export_name("page_data_size"))) uint32_t page_data_size(void) {
  return (uint32_t)kept.size;
}

__attribute__((export_name("page_fault"))) const char *page_fault(void) {
  return fault.c_str();
}

// The module has no unwinding: a throw ends the call with a trap, after the
// reason is kept for page_fault. The page starts a fresh module then. The
// reading code throws only std::exception and its kin.
void *__cxa_allocate_exception(size_t size) throw() {
  return std::malloc(size);
}

[[noreturn]] void __cxa_throw(void *thrown, std::type_info *type,
                              void (*)(void *)) {
  const bool fromStd =
      *type == typeid(std::runtime_error) || *type == typeid(std::exception) ||
      *type == typeid(std::logic_error) || *type == typeid(std::out_of_range) ||
      *type == typeid(std::invalid_argument) ||
      *type == typeid(std::length_error);
  fault = fromStd ? static_cast<std::exception *>(thrown)->what()
                  : "an internal fault";
  __builtin_trap();
}
}
