// The DOS date and time of a member header, as its fields: the date holds
// the year from 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0
// to 4; the time the hour in bits 11 to 15, the minute in 5 to 10 and the
// second halved in 0 to 4. Nothing is checked: a date of 0 reads as month 0
// and day 0 of 1980, as it stands.
#pragma once

#include <stdint.h>

struct DosDateTime {
  uint16_t year; // 1980 to 2107
  uint8_t month, day, hour, minute, second;
};

inline DosDateTime unpackDosDateTime(uint16_t date, uint16_t time) {
  return {(uint16_t)(1980 + (date >> 9)), (uint8_t)((date >> 5) & 15),
          (uint8_t)(date & 31),           (uint8_t)(time >> 11),
          (uint8_t)((time >> 5) & 63),    (uint8_t)((time & 31) * 2)};
}

// The fields, taken to be in range; an odd second rounds down.
inline void packDosDateTime(const DosDateTime &t, uint16_t *date,
                            uint16_t *time) {
  *date = (uint16_t)((t.year - 1980) << 9 | t.month << 5 | t.day);
  *time = (uint16_t)(t.hour << 11 | t.minute << 5 | t.second / 2);
}
