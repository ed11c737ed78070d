// A simulated DOS for the tests: in-memory files and directories, scripted
// keys, the console captured byte for byte, faults to inject and a log of
// every service call.
//
// Paths are compared without regard to case, with slashes taken as
// backslashes; a path without a directory lies in the current directory,
// which always exists, as do "\" and a bare drive such as "C:".
#pragma once

#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/Extractor.h"
#include "port/DosServices.h"

class SimDos : public DosServices {
public:
  struct File {
    std::vector<uint8_t> data;
    uint16_t time = 0;
    uint16_t date = 0;
    uint8_t attribute = kArchiveAttribute;
  };

  enum Service {
    displayOutputCall,
    readKeyCall,
    switchCharacterCall,
    makeDirectoryCall,
    createCall,
    openCall,
    closeCall,
    readCall,
    writeCall,
    deleteCall,
    seekFromStartCall,
    seekForwardCall,
    pathExistsCall,
    setAttributesCall,
    setDateTimeCall,
    resizeMemoryCall,
    runCommandCall,
    endProgramCall,
  };

  struct Call {
    Service service;
    DosHandle handle; // 0 where the service takes none
    uint32_t count;   // requested count, offset, attribute or exit code
    std::string path;
    uint32_t delivered = 0; // bytes a read delivered
    // A read's buffer and the file position it starts from.
    const void *buffer = nullptr;
    uint64_t position = 0;
  };

  // run's answer when the call budget ran out before the program ended.
  static constexpr int kRunaway = -2;

  // The world.
  std::map<std::string, File> files; // by normalized path
  std::set<std::string> directories; // by normalized path
  std::string console;               // every byte shown or written to 1
  std::deque<int> keys;              // kNoMoreKeys once used up
  std::vector<Call> calls;
  std::vector<uint8_t> tail{'\r'};      // the command tail
  std::string ownPathValue = "SFX.EXE"; // empty: none
  uint8_t switchCharacter = '/';
  std::vector<std::string> commandsRun; // counted commands, as text

  // Faults.
  std::set<std::string> failCreate; // normalized paths whose create fails
  // Normalized paths that cannot be put in place once complete: as a host
  // that wrote them under a temporary name would, they are removed.
  std::set<std::string> failKeep;
  long fileWriteRoom = -1; // bytes that file writes may still store; -1: any
  std::set<std::string> failWriteTo; // normalized paths whose writes fail
  long fileWritesLeft = -1; // file writes that succeed before all others fail
  bool failConsoleWrite = false; // writes to handle 1 report a failure
  long consoleWriteRoom = -1;    // bytes writes to handle 1 may still store
  long readRoom = -1;            // bytes reads may still deliver; -1: any
  bool failSeek = false;         // seek from start reports a failure

  // Service calls the run may still make; when they run out the run ends at
  // once and run answers kRunaway. -1: no limit. A program that keeps
  // calling DOS without end is stopped here rather than hanging a test.
  long callBudget = -1;
  // Called with each call as it is logged, before the service acts.
  std::function<void(const Call &)> onCall;

  int exitCode = -1;

  // Puts an archive at path (normalized) as the own file.
  void addFile(const std::string &path, const std::vector<uint8_t> &data);
  // Runs the extractor until it ends the program; returns the exit code, or
  // kRunaway when the call budget ran out first.
  int run(Extractor &x);
  // The requested counts of every read from the file at path, in order.
  std::vector<uint32_t> readRequests(const std::string &path) const;
  bool hasFile(const std::string &path) const;
  const File &file(const std::string &path) const;
  static std::string normalize(const std::string &path);

  // DosServices.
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
  bool keepFile(const char *path) override;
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

private:
  struct Open {
    std::string path;
    uint64_t position = 0;
    bool writable = false;
  };
  std::map<DosHandle, Open> open_;
  DosHandle nextHandle_ = 5;
  std::jmp_buf exit_;
  void log(Service s, DosHandle h, uint32_t count, const char *path = nullptr,
           const void *buffer = nullptr, uint64_t position = 0);
  bool parentExists(const std::string &normalized) const;
};

// Fills in the extractor's patchable block as the joining tool does.
void setStubInfo(uint32_t payloadOffset, const char *fallbackName);
