/*
 * Splits a packed DOS date-time word into an EntryDate, with a zero-based month and a year counted
 * from 1980.
 */
#include "ziparchive/zip_reader.h"

void DecodeDosDate(uint32_t v, EntryDate* date) {
  date->seconds = (v & 0x1F) * 2;
  date->minutes = (v >> 5) & 0x3F;
  date->hours = (v >> 11) & 0x1F;
  date->day = (v >> 16) & 0x1F;
  date->month = ((v >> 21) & 0x0F) - 1;
  date->year = ((v >> 25) & 0x7F) + 1980;
}
