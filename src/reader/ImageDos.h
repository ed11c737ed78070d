// The DOS services over an archive held in memory, for looking into an
// archive without extracting it: the archive is the only file, reads and
// seeks move through it, and writes are counted and dropped, or a member's
// passed on to a sink. The core's header reader and decoder run over it
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "port/ArchiveOnlyDos.h"

class ArchiveImage;
class ProgressSink;

// Where a member's data, or the message's text, go besides being counted.
class DataSink {
public:
  virtual ~DataSink() = default;
  // Keeps count bytes; why it could not, or empty.
  virtual std::string put(const char *bytes, size_t count) = 0;
};

class ImageDos : public ArchiveOnlyDos {
public:
  static const DosHandle kArchive = 5;
  // The handle a member's data is written to (the message goes to
  // kStandardOutput).
  static const DosHandle kMemberOutput = 6;

  ImageDos(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t position() const { return position_; }
  void setPosition(size_t position) { position_ = position; }
  // Bytes the core wrote since the last reset.
  uint64_t written() const { return written_; }
  void resetWritten() { written_ = 0; }
  // Told of every write, when set.
  void setProgress(ProgressSink *progress) { progress_ = progress; }
  // Where a member's data go besides, or null for nowhere. A failed write is
  // not the core's to handle: sinkError says why (until the next setSink),
  // and the bytes that follow go nowhere.
  void setSink(DataSink *sink) {
    sink_ = sink;
    sinkError_.clear();
  }
  const std::string &sinkError() const { return sinkError_; }
  // The image the data are, which forgets what lies behind the reading.
  void setImage(const ArchiveImage *image) { image_ = image; }

  bool openForReading(const char *, DosHandle *handle) override {
    *handle = kArchive;
    return true;
  }
  uint16_t read(DosHandle handle, void *buffer, uint16_t count) override;
  bool write(DosHandle handle, const void *buffer, uint16_t count,
             uint16_t *written) override;
  bool seekFromStart(DosHandle, uint32_t offset) override {
    position_ = offset;
    return true;
  }
  void seekForward(DosHandle, uint32_t offset) override { position_ += offset; }
  // Only the extraction driver ends the program, and it does not run here.
  void endProgram(uint8_t exitCode) override;

private:
  const uint8_t *data_;
  size_t size_;
  size_t position_ = 0;
  uint64_t written_ = 0;
  ProgressSink *progress_ = nullptr;
  DataSink *sink_ = nullptr;
  std::string sinkError_;
  const ArchiveImage *image_ = nullptr;
  size_t forgotten_ = 0;
};
