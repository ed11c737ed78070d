/* The DOS program: a 32-byte executable header followed by the image, laid
 * out in one segment whose offset 0 is the program segment prefix. The file
 * ends where the image ends, and the header declares exactly that length,
 * so DOS loads nothing of what is appended behind the program. */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

psp = 0;
stackSize = 0x800;

SECTIONS
{
  /* The header is not loaded: it lies before the image in the file only.
   * Its address is far from the segment so that it overlaps nothing. */
  .header 0x100000 : AT(0)
  {
    SHORT(0x5A4D)                       /* "MZ" */
    SHORT(fileSize % 512)               /* bytes in the last page, 0: full */
    SHORT((fileSize + 511) / 512)       /* pages of 512 bytes */
    SHORT(0)                            /* relocations */
    SHORT(2)                            /* header paragraphs */
    SHORT(extraParagraphs)              /* minimum beyond the image */
    SHORT(extraParagraphs)              /* maximum: the same */
    SHORT(0xFFF0)                       /* SS: the prefix's segment */
    SHORT(stackTop)                     /* SP */
    SHORT(0)                            /* checksum */
    SHORT(_start)                       /* IP */
    SHORT(0xFFF0)                       /* CS: the prefix's segment */
    SHORT(0x1C)                         /* relocation table */
    SHORT(0)                            /* overlay */
    LONG(0)
  }

  /* The image, loaded 100h bytes behind the prefix. */
  .text 0x100 : AT(0x20)
  {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data :
  {
    *(.data .data.*)
    imageEnd = .;
  }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  fileSize = 0x20 + imageEnd - 0x100;

  /* Kept when the block is cut for the command interpreter: the variables
   * and the stack. */
  .bss (NOLOAD) :
  {
    zeroStart = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    . += stackSize;
    . = ALIGN(16);
    stackTop = .;
    keptEnd = .;
  }
  /* Cutting the block writes a memory control block into the first
   * paragraph behind it: the work area does not start there. */
  .workarea keptEnd + 16 (NOLOAD) :
  {
    *(.workarea)
    . = ALIGN(16);
    zeroEnd = .;
  }
  extraParagraphs = (zeroEnd - 0x100) / 16 - (imageEnd - 0x100 + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) }
}

ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run")
ASSERT(zeroEnd <= 0x10000, "the program does not fit one segment")
