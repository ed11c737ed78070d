/* libsfx: reading self-extracting archives of this format from C.
 *
 * An archive is opened from memory, a descriptor or a path into an opaque
 * handle. The handle knows where the payload was found, the members in the
 * order the extractor reads them, each with its header fields, its stored
 * name and its name converted from the archive's code page to UTF-8; it reads
 * a member's data through a callback of the caller's, checking it as the
 * extractor does, and gives the listing as the JSON document that
 * `sfxtool list --json` prints.
 *
 * Rules that hold for every function:
 * - Nothing is global. A handle is used by one thread at a time; two handles
 *   may be used on two threads at once.
 * - Every function that can fail returns an sfx_error: SFX_OK (0), or a
 *   negative code, which sfx_strerror names. What went wrong in detail (the
 *   byte, the member, the reason) is then sfx_archive_problem's text, until
 *   the next call on the same handle.
 * - The functions that describe an open archive give nothing ("", 0, an
 *   empty walk) on a handle that has none open.
 * - Strings the library returns are UTF-8 (stored names excepted, which are
 *   the archive's bytes) and belong to the handle: they stay valid until the
 *   handle is closed, unless a function says otherwise.
 * - Memory given to the library is never freed by it, and memory it gives
 *   the caller to own (sfx_archive_listing_json) is freed with sfx_free.
 *
 * doc/API.md describes every function in full.
 */
#ifndef SFX_SFX_H
#define SFX_SFX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SFX_VERSION_MAJOR 1
#define SFX_VERSION_MINOR 0

typedef enum sfx_error {
  SFX_OK = 0,
  SFX_ERROR_ARGUMENT = -1,    /* a null handle or pointer, an index too large */
  SFX_ERROR_MEMORY = -2,      /* memory ran out */
  SFX_ERROR_IO = -3,          /* the file could not be opened or read */
  SFX_ERROR_NOT_ARCHIVE = -4, /* no payload found, or a damaged extractor */
  SFX_ERROR_CODE_PAGE = -5,   /* a code page iconv does not know */
  SFX_ERROR_DAMAGED = -6,     /* a member or the archive's end is damaged */
  SFX_ERROR_CALLBACK = -7     /* the caller's callback asked to stop */
} sfx_error;

/* The error's text: "not a self-extracting archive", ... Never null. */
const char *sfx_strerror(int error);

/* The library's version as "MAJOR.MINOR". */
const char *sfx_version(void);

typedef struct sfx_archive sfx_archive;

/* A new handle, opened on nothing yet; null when memory ran out. */
sfx_archive *sfx_archive_new(void);

/* Closes the handle and frees it; null is ignored. */
void sfx_archive_free(sfx_archive *archive);

/* Opens the archive held in data[0, size) on the handle, closing whatever
 * it had open. The bytes are not copied: they must stay as they are until
 * the handle is closed or opened again. code_page names how stored names
 * are read: "auto" (by the names and the message's text, those that are not
 * plain ASCII: UTF-8 when every one is valid UTF-8, else CP932 when every
 * one reads as CP932, else CP437; CP437 too when all are plain ASCII),
 * "raw" (the stored bytes), "UTF-8", or a name iconv knows ("CP437",
 * "CP850", ...); null means "auto". In names read as UTF-8 every backslash
 * and slash separates directories; in any other code page a byte behind a
 * lead byte (0x80 to 0x9F, 0xE0 to 0xFF) is part of its character, as the
 * DOS extractor reads it. */
int sfx_archive_open_memory(sfx_archive *archive, const void *data, size_t size,
                            const char *code_page);

/* The same for the file open on descriptor fd, read from its start (mapped
 * where that can be done); fd is not closed and may be closed once this
 * returns. */
int sfx_archive_open_fd(sfx_archive *archive, int fd, const char *code_page);

/* The same for the file at path. */
int sfx_archive_open_path(sfx_archive *archive, const char *path,
                          const char *code_page);

/* What went wrong in the handle's last failed call, or "". */
const char *sfx_archive_problem(const sfx_archive *archive);

/* The kind of file, as sfxtool list shows it: "host extractor", "DOS
 * extractor", "bare payload", "DOS executable with data appended", ... */
const char *sfx_archive_kind(const sfx_archive *archive);

/* How the payload was found: "patchBlock", "atStart", "layout1869",
 * "mzImageEnd" or "scan"; and the file offset of its first byte. */
const char *sfx_archive_found(const sfx_archive *archive);
uint64_t sfx_archive_payload_offset(const sfx_archive *archive);

/* Another reading of the file that finds another payload, or "" when the
 * readings agree (a decoy: sfxtool test fails such a file). */
const char *sfx_archive_warning(const sfx_archive *archive);

/* The code page the names are read in: the one given, or the one "auto"
 * chose ("UTF-8", "CP932" or "CP437"). */
const char *sfx_archive_code_page(const sfx_archive *archive);

typedef struct sfx_member {
  const char *name;      /* converted to UTF-8, "/" between directories */
  const uint8_t *stored; /* the stored name's bytes, not NUL-terminated */
  size_t stored_size;
  int method; /* 0 stored, 1 compressed */
  uint32_t packed_size;
  uint32_t unpacked_size;
  uint16_t dos_date; /* as stored: year - 1980 << 9 | month << 5 | day */
  uint16_t dos_time; /* hour << 11 | minute << 5 | second / 2 */
  uint8_t attribute; /* 0x01 read-only, 0x02 hidden, 0x04 system,
                        0x20 archive */
  int has_crc;
  uint16_t crc;           /* CRC-16/ARC of the data, when has_crc */
  int is_message;         /* the message shown before the others */
  int is_autorun;         /* the auto-run batch, as the extractor takes it */
  uint64_t header_offset; /* file offsets of its header and its data */
  uint64_t data_offset;
} sfx_member;

/* The number of members, and member index (from 0) in the order the
 * extractor reads them. The walk stops at the first damaged header or at
 * the end of the file: sfx_archive_end tells how it ended. */
size_t sfx_archive_member_count(const sfx_archive *archive);
int sfx_archive_member(const sfx_archive *archive, size_t index,
                       sfx_member *member);

typedef enum sfx_end {
  SFX_END_SOUND = 0,          /* the end byte closes the archive */
  SFX_END_NO_END_BYTE = 1,    /* the file ends behind the last member */
  SFX_END_DAMAGED_HEADER = 2, /* a header the extractor rejects */
  SFX_END_CUT_SHORT = 3       /* the file ends inside a header or data */
} sfx_end;

/* How the walk over the headers ended, and at which byte. */
sfx_end sfx_archive_end(const sfx_archive *archive, uint64_t *offset);

/* Receives a member's data, a piece at a time, in order. Returning non-zero
 * stops the reading with SFX_ERROR_CALLBACK. */
typedef int (*sfx_write_fn)(void *context, const void *data, size_t size);

/* Decodes member index and hands its data to write (null to drop them),
 * checking it as the extractor does: SFX_OK when the member is sound and
 * its CRC matches (or it carries none), SFX_ERROR_DAMAGED when not, with
 * the reason as sfx_archive_problem ("CRC 1234, header says ABCD", ...).
 * What was handed over of a damaged member is not to be kept. */
int sfx_archive_read_member(sfx_archive *archive, size_t index,
                            sfx_write_fn write, void *context);

/* What sfx_archive_listing_json adds to the listing, or'ed together:
 * - SFX_LISTING_CHECK: every member decoded and checked, as --check;
 * - SFX_LISTING_KEYWORD: the keyword's word, as --show-keyword;
 * - SFX_LISTING_SHOWN: the texts a viewer shows: the kind line ("layout"),
 *   and for each member its name and attribute letters as sfxtool list shows
 *   them ("shownName", "shownAttribute") and where extracting with
 *   directories puts it ("extractTo", "/" between its components, or null
 *   with "refusal" saying why). */
#define SFX_LISTING_CHECK 1
#define SFX_LISTING_KEYWORD 2
#define SFX_LISTING_SHOWN 4

/* The listing as sfxtool list --json prints it for this archive under the
 * name path_shown, with what flags adds (SFX_LISTING_CHECK alone is 1, as
 * --check). Its "schema" names its shape: 1, where "method" is "stored" or
 * "packed" and "crc" four hex digits (or null). *json is a NUL-terminated
 * string of the caller's, freed with sfx_free. */
int sfx_archive_listing_json(sfx_archive *archive, const char *path_shown,
                             int flags, char **json);

/* size bytes of the archive's (a member's data: the message) read in the
 * archive's code page, as UTF-8 text in *text, NUL-terminated, the caller's,
 * freed with sfx_free. */
int sfx_archive_text(sfx_archive *archive, const void *data, size_t size,
                     char **text);

/* The code pages names can be read in besides "auto" and "raw", index from
 * 0 ("CP437", then "UTF-8" and the others); null past the last. Builds with
 * iconv take any name it knows as well. */
const char *sfx_code_page_name(size_t index);

void sfx_free(void *memory);

#ifdef __cplusplus
}
#endif

#endif /* SFX_SFX_H */
