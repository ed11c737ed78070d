/*
 * Turns a thrown exception into the command's exit status: a FileRefused picks its status by
 * fault, and anything else gives exitFailure.
 */
#include "tool/Failure.h"

#include "reader/FileRefused.h"

ExitStatus statusOf(const std::exception &e) {
  const FileRefused *refused = dynamic_cast<const FileRefused *>(&e);
  if (!refused)
    return exitFailure;
  switch (refused->fault()) {
  case FileFault::cannotOpen:
  case FileFault::notArchive:
    return exitNoArchive;
  case FileFault::damaged:
    return exitDamaged;
  }
  return exitFailure;
}
