/*
 * The fixed console texts. An error prints its kind word, then kErrorTail, so "Write" becomes
 * "Write Error".
 */
#include "driver/Messages.h"

const char kBanner[] = "SFX self-extractor 1.0\r\n\n";
const char kOverwrite[] = "Overwrite ";
const char kYesNo[] = "[Y/N] ";
const char kBrokenFile[] = "Broken file ";
const char kWrite[] = "Write";
const char kHeader[] = "Header";
const char kCrcError[] = "CRC Error\r\n";
const char kErrorTail[] = " Error\r\n";
const char kLineEnd[] = "\r\n";
const char kPathTooLong[] = "Path too long";
