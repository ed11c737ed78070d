#include "reader/ImageDos.h"

#include <cstdlib>
#include <cstring>

#include "reader/ArchiveImage.h"
#include "reader/ProgressSink.h"

uint16_t ImageDos::read(DosHandle, void *buffer, uint16_t count) {
  if (position_ >= size_)
    return 0;
  const size_t left = size_ - position_;
  const uint16_t n = left < count ? (uint16_t)left : count;
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  const size_t kForgetEvery = 4 << 20;
  if (image_ && position_ >= forgotten_ + 2 * kForgetEvery) {
    forgotten_ = position_ - kForgetEvery;
    image_->forget(forgotten_);
  }
  return n;
}

bool ImageDos::write(DosHandle handle, const void *buffer, uint16_t count,
                     uint16_t *written) {
  if (sink_ && sinkError_.empty() &&
      (handle == kMemberOutput || handle == kStandardOutput))
    sinkError_ = sink_->put(static_cast<const char *>(buffer), count);
  written_ += count;
  *written = count;
  if (progress_)
    progress_->advance(count);
  return true;
}

// Only the extraction driver ends the program, and it does not run here:
// reaching this is a fault of the program's own.
void ImageDos::endProgram(uint8_t) { std::abort(); }
