// The names Windows reads otherwise than DOS does. A component that DOS
// takes as a plain name may be, to Windows, a drive or an alternate data
// stream (a colon anywhere), a device in whatever folder it stands (CON,
// NUL, AUX, PRN, COM1 to COM9, LPT1 to LPT9, with or without an extension),
// a shorter name (Windows drops the dots and spaces at its end) or no name
// at all (characters Windows forbids). The Windows extractor refuses such a
// component rather than write it as it stands.
//
// The check works on UTF-16 code units and needs nothing of Windows, so
// that the host's tests run it too.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Why Windows would read the component name (length code units, no
// separator in it) otherwise than DOS, as a phrase for a message, or a null
// pointer when it reads it as it stands. "." and ".." are refused too: they
// name no new place below the output directory.
const char *windowsNameProblem(const uint16_t *name, size_t length);
