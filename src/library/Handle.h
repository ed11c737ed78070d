// What a handle of the C library holds, for programs of this project that
// render more than the C API gives (sfxtool's table and test): the listing
// model of the open archive, and the reading of a member with the check as a
// value. Not installed: the C API is include/sfx/sfx.h.
#pragma once

#include <cstddef>

#include "reader/ImageDos.h"
#include "reader/Listing.h"
#include "reader/ProgressSink.h"
#include "sfx/sfx.h"

// The listing of the archive open on archive (its members, unchecked, in the
// order the extractor reads them), or null when none is.
const Listing *handleListing(const sfx_archive *archive);

// Decodes member index as sfx_archive_read_member does, its data handed to
// sink (null to drop them) and counted to progress (null for nobody); *check
// says what the data came to. SFX_ERROR_DAMAGED when it is not sound, with
// the check's text as sfx_archive_problem.
int handleReadMember(sfx_archive *archive, size_t index, DataSink *sink,
                     ProgressSink *progress, MemberCheck *check);
