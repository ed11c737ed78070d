/* Lists a self-extracting archive with libsfx: one line per member, its
 * fields separated by tabs, then how the walk over the headers ended.
 *
 *   list ARCHIVE [CODEPAGE]
 *
 * Build it against an installed libsfx:
 *
 *   cc list.c $(pkg-config --cflags --libs sfx) -o list
 *
 * Exit status: 0 the archive was read to its end, 1 it is damaged or
 * cannot be read.
 */
#include <stdio.h>

#include <sfx/sfx.h>

/* Counts the bytes of a member's data instead of keeping them. */
static int count(void *context, const void *data, size_t size) {
  (void)data;
  *(unsigned long long *)context += size;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s ARCHIVE [CODEPAGE]\n", argv[0]);
    return 2;
  }
  sfx_archive *archive = sfx_archive_new();
  if (!archive) {
    fprintf(stderr, "list: %s\n", sfx_strerror(SFX_ERROR_MEMORY));
    return 1;
  }
  int status = 0;
  const int opened =
      sfx_archive_open_path(archive, argv[1], argc > 2 ? argv[2] : NULL);
  if (opened != SFX_OK) {
    fprintf(stderr, "list: %s: %s: %s\n", argv[1], sfx_strerror(opened),
            sfx_archive_problem(archive));
    sfx_archive_free(archive);
    return 1;
  }
  printf("kind\t%s\tpayload\t%llu\tcode page\t%s\n", sfx_archive_kind(archive),
         (unsigned long long)sfx_archive_payload_offset(archive),
         sfx_archive_code_page(archive));
  const size_t members = sfx_archive_member_count(archive);
  for (size_t i = 0; i < members; i++) {
    sfx_member m;
    if (sfx_archive_member(archive, i, &m) != SFX_OK) {
      status = 1;
      break;
    }
    unsigned long long size = 0;
    const int read = sfx_archive_read_member(archive, i, count, &size);
    printf("%s\t%s\t%u\t%u\t%04u-%02u-%02u %02u:%02u:%02u\t", m.name,
           m.method ? "packed" : "stored", (unsigned)m.packed_size,
           (unsigned)m.unpacked_size, 1980u + (m.dos_date >> 9),
           (m.dos_date >> 5) & 15u, m.dos_date & 31u, m.dos_time >> 11u,
           (m.dos_time >> 5) & 63u, (m.dos_time & 31u) * 2);
    if (m.has_crc)
      printf("%04X", m.crc);
    else
      printf("----");
    printf("\t%s%s\t%s\n", m.is_message ? "message" : "",
           m.is_autorun ? "autorun" : "",
           read == SFX_OK ? "ok" : sfx_archive_problem(archive));
    if (read != SFX_OK || size != m.unpacked_size)
      status = 1;
  }
  uint64_t end;
  const sfx_end how = sfx_archive_end(archive, &end);
  printf("end\t%d\t%llu\n", (int)how, (unsigned long long)end);
  if (how != SFX_END_SOUND)
    status = 1;
  sfx_archive_free(archive);
  return status;
}
