// DOS services for programs that drive the core's header reader and decoder
// over one archive held elsewhere (the tool's list and test, the tests, the
// fuzz targets, the benchmark): no console, no keys, no file system. A
// subclass gives the archive's reads and seeks, the writes and the end of
// the program; every other service does nothing, and creates fail.
#pragma once

#include "port/DosServices.h"

class ArchiveOnlyDos : public DosServices {
public:
  void displayOutput(uint8_t) override {}
  int readKey() override { return kNoMoreKeys; }
  uint8_t getSwitchCharacter() override { return '/'; }
  void makeDirectory(const char *) override {}
  bool createFile(const char *, uint8_t, DosHandle *) override { return false; }
  bool openForReading(const char *, DosHandle *) override { return false; }
  void close(DosHandle) override {}
  void deleteFile(const char *) override {}
  bool pathExists(const char *) override { return false; }
  void setAttributes(const char *, uint8_t) override {}
  void setDateTime(DosHandle, uint16_t, uint16_t) override {}
  void resizeMemory(uint16_t) override {}
  void runCommand(const uint8_t *) override {}
  const uint8_t *commandTail() override { return kEmptyTail; }
  const char *ownPath() override { return nullptr; }

private:
  static constexpr uint8_t kEmptyTail[1] = {'\r'};
};
