// The DOS services on a POSIX host. Paths keep their DOS form in the core;
// here backslashes become slashes. Console text is buffered and flushed
// before every key read, every write to standard output and at exit, so the
// order on screen is exact. Keys come from the terminal without echo, or from
// standard input when it is not a terminal.
#pragma once

#include <string>

#include "platform/DosServices.h"

class HostDos : public DosServices {
public:
  // tail: the command tail in DOS form, ending with a carriage return.
  HostDos(std::string tail, std::string ownPath);

  void flush();

  void displayOutput(uint8_t c) override;
  int readKey() override;
  uint8_t getSwitchCharacter() override { return '/'; }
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
  void resizeMemory(uint16_t) override {}
  void runCommand(const uint8_t *countedCommand) override;
  void endProgram(uint8_t exitCode) override;
  const uint8_t *commandTail() override;
  const char *ownPath() override;

  // The POSIX form of a DOS path: backslashes become slashes.
  static std::string hostPath(const char *path);

private:
  std::string tail_;
  std::string ownPath_;
  std::string pending_; // console bytes not yet written
};

// Joins arguments as DOS would hand them over: single spaces, then a carriage
// return. False when the tail would not fit DOS's 127 bytes.
bool buildCommandTail(int argc, char **argv, std::string &tail);
