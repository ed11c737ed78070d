// The DOS services on MS-DOS itself, through INT 21h. The program is built in
// one segment: CS, DS, ES and SS all hold the segment of the program segment
// prefix, which therefore lies at offset 0 and the command tail at 81h.
// Memory outside that segment (the environment block, the name below the
// memory top) is read through FS.
#pragma once

#include "port/DosServices.h"

class Dos16 : public DosServices {
public:
  void displayOutput(uint8_t c) override;
  int readKey() override;
  uint8_t getSwitchCharacter() override;
  void makeDirectory(const char *path) override;
  bool createFile(const char *path, uint8_t attribute,
                  DosHandle *handle) override;
  bool openForReading(const char *path, DosHandle *handle) override;
  void close(DosHandle handle) override;
  uint16_t read(DosHandle handle, void *buffer, uint16_t count) override;
  bool write(DosHandle handle, const void *buffer, uint16_t count,
             uint16_t *written) override;
  void deleteFile(const char *path) override;
  bool seekFromStart(DosHandle handle, uint32_t offset) override;
  void seekForward(DosHandle handle, uint32_t offset) override;
  bool pathExists(const char *path) override;
  void setAttributes(const char *path, uint8_t attribute) override;
  void setDateTime(DosHandle handle, uint16_t time, uint16_t date) override;
  void resizeMemory(uint16_t paragraphs) override;
  void runCommand(const uint8_t *countedCommand) override;
  void endProgram(uint8_t exitCode) override;
  const uint8_t *commandTail() override;
  const char *ownPath() override;
};
