// Reads the fixed fields of a record in order and keeps the record's status:
// every field is read even after a failure, an I/O failure outranks a format
// failure, and format checks count only while nothing has failed yet.
#pragma once

#include "ziparchive/zip_reader.h"

class FieldReader {
 public:
  explicit FieldReader(ByteSource* source, int32_t status = ZipOk)
      : source_(source), status_(status) {}

  uint32_t U16() { return Take(ReadUInt16(source_, &value_)); }
  uint32_t U32() { return Take(ReadUInt32(source_, &value_)); }

  // Records a format failure unless the record has failed already.
  void Require(bool condition) {
    if (status_ == ZipOk && !condition) status_ = ZipBadFormat;
  }

  int32_t status() const { return status_; }

 private:
  uint32_t Take(int32_t result) {
    if (result != ZipOk) status_ = ZipIoError;
    return value_;
  }

  ByteSource* source_;
  int32_t status_;
  uint32_t value_ = 0;
};
