// The ZIP writer of crateload pack, read back by the library.
#include "zipwriter/zip_stream_writer.h"

#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "tests/support/memory_zip_writer.h"
#include "tests/support/reader_helpers.h"
#include "tests/support/temp_files.h"
#include "ziparchive/archive.h"
#include "ziparchive/zip_format.h"
#include "zipwriter/field_narrowing.h"

namespace {

std::string Noise(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string UnpackToMemory(ArchiveHandle* archive, int32_t index, uint32_t size) {
  std::string data(size, '\0');
  std::string piece(size + 1, '\0');
  int32_t result = UnpackArchiveItem(archive, index, &piece[0], static_cast<uint32_t>(piece.size()), ModeMemory);
  if (result == ResultMoreData) data = piece.substr(0, size);
  EXPECT_EQ(UnpackArchiveItem(archive, index, &piece[0], static_cast<uint32_t>(piece.size()), ModeMemory), ResultOk);
  return size ? data : "";
}

// An archive streamed into a string, with the going back a streamed entry needs.
class StringArchive : public ArchiveSink {
 public:
  std::string bytes;
  bool Write(const void* data, size_t size) override {
    if (position_ + size > bytes.size()) bytes.resize(position_ + size);
    bytes.replace(position_, size, static_cast<const char*>(data), size);
    position_ += size;
    return true;
  }
  bool Seek(uint64_t position) override {
    position_ = position;
    return true;
  }
  uint64_t Position() const override { return position_; }

 private:
  uint64_t position_ = 0;
};

}  // namespace

TEST(ZipWriter, WritesWhatTheReaderReadsBack) {
  std::string text = fixtures::SampleText(20000), noise = Noise(5000);
  struct {
    std::string name;
    std::string data;
    int64_t modified;
    bool readOnly;
    uint32_t attributes;
    bool stored;
  } entries[] = {
      {"qxsetup.exe", text, 1083758760, false, 0xA0, false},  // deflates well
      {"noise.bin", noise, 1500000000, false, 0xA0, true},    // deflate makes it no smaller
      {"locked.txt", "read only", 1600000000, true, 0xA1, true},
      {"empty", "", 0, false, 0xA0, true},
  };
  ZipWriter writer;
  for (const auto& e : entries) ASSERT_TRUE(writer.Add(e.name, e.data, e.modified, e.readOnly));
  std::string archive = writer.Finish();
  ArchiveHandle* handle = fixtures::OpenMemoryArchive(archive);
  ASSERT_NE(handle, nullptr);
  LayoutFault fault;
  EXPECT_EQ(CheckArchiveLayout(handle, &fault), ResultOk);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(entries[i].name);
    ItemRecord item;
    ASSERT_EQ(GetArchiveItem(handle, i, &item), ResultOk);
    EXPECT_EQ(item.name, entries[i].name);
    EXPECT_EQ(item.attributes, entries[i].attributes);
    EXPECT_EQ(item.uncompressedSize, entries[i].data.size());
    EXPECT_EQ(item.compressedSize == item.uncompressedSize, entries[i].stored);
    // The "UT" block's time, exact to the second.
    EXPECT_EQ(fixtures::Ticks(item.writeTime), 116444736000000000ULL + entries[i].modified * 10000000ULL);
    EXPECT_EQ(UnpackToMemory(handle, i, item.uncompressedSize), entries[i].data);
  }
  CloseArchive(handle);

  // The same entries again give the same bytes.
  ZipWriter again;
  for (const auto& e : entries) ASSERT_TRUE(again.Add(e.name, e.data, e.modified, e.readOnly));
  EXPECT_EQ(again.Finish(), archive);
}

TEST(ZipStreamWriter, HoldsAsManyEntriesAsTheCountFieldAndRefusesOneMore) {
  // The end record counts entries in 16 bits: a 65,536th entry would wrap
  // the count to 0, and the installer would find an empty payload.
  StringArchive archive;
  ZipStreamWriter writer(archive);
  auto add = [&writer](const std::string& name) {
    return writer.BeginEntry(zip_entry::EntryFields{name, 0, false, zip_format::kMethodStored, 0, 0, 0}) &&
           writer.FinishEntry(zip_format::kMethodStored, 0, 0);
  };
  for (uint32_t i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(add(std::to_string(i))) << i;
  EXPECT_FALSE(add("one more"));
  ASSERT_TRUE(writer.Finish());
  ArchiveHandle* handle = fixtures::OpenMemoryArchive(archive.bytes);
  ASSERT_NE(handle, nullptr);
  ItemRecord item;
  ASSERT_EQ(GetArchiveItem(handle, -1, &item), ResultOk);
  EXPECT_EQ(item.index, 0xFFFF);
  ASSERT_EQ(GetArchiveItem(handle, 0xFFFE, &item), ResultOk);
  EXPECT_STREQ(item.name, "65534");
  CloseArchive(handle);
}

TEST(ZipWriter, NarrowsAFieldOnlyWhenTheValueFitsIt) {
  uint16_t narrow = 7;
  EXPECT_TRUE(NarrowToField(0xFFFF, &narrow));
  EXPECT_EQ(narrow, 0xFFFFu);
  EXPECT_FALSE(NarrowToField(0x10000, &narrow));
  EXPECT_EQ(narrow, 0xFFFFu);  // untouched
  uint32_t wide = 7;
  EXPECT_TRUE(NarrowToField(0xFFFFFFFFull, &wide));
  EXPECT_EQ(wide, 0xFFFFFFFFu);
  EXPECT_FALSE(NarrowToField(0x100000000ull, &wide));
  EXPECT_EQ(wide, 0xFFFFFFFFu);
}

TEST(ZipWriter, DosTimesAreUtcAndStayInsideWhatTheFormatHolds) {
  struct {
    int64_t unix;
    uint32_t dos;
  } cases[] = {
      {315532800, 0x00210000},                               // 1980-01-01 00:00:00
      {0, 0x00210000},                                       // before 1980: its first day
      {1083758760, (24u << 9 | 5 << 5 | 5) << 16 | (12u << 11 | 6 << 5)},  // 2004-05-05 12:06:00
      {1083758761, (24u << 9 | 5 << 5 | 5) << 16 | (12u << 11 | 6 << 5)},  // odd seconds round down
      {99999999999, (127u << 9 | 12 << 5 | 31) << 16 | (23u << 11 | 59 << 5 | 29)},  // past 2107: its last
  };
  for (const auto& c : cases) EXPECT_EQ(DosDateTimeFromUnix(c.unix), c.dos) << c.unix;
}


// Streamed, entries whose sizes are known only at their end (their local
// header written again) or at once, and one whose data are written a second
// time (its name beyond ASCII, marked UTF-8), give the bytes the in-memory
// writer gives for the same entries.
TEST(ZipStreamWriter, MakesTheBytesTheWriterMakes) {
  std::string text = fixtures::SampleText(20000), noise = Noise(5000);
  ZipWriter memory;
  ASSERT_TRUE(memory.Add("qxsetup.exe", text, 1083758760, false));
  ASSERT_TRUE(memory.Add("Ελληνικά-noise.bin", noise, 1500000000, true));

  StringArchive archive;
  ZipStreamWriter stream(archive);
  uint32_t textCrc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  uint32_t noiseCrc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(noise.data()), static_cast<uInt>(noise.size())));
  // Deflated as the in-memory writer does, its fields unknown until the end.
  std::string deflated(compressBound(static_cast<uLong>(text.size())), '\0');
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(&text[0]);
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&deflated[0]);
  z.avail_out = static_cast<uInt>(deflated.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  deflated.resize(z.total_out);
  deflateEnd(&z);
  ASSERT_TRUE(stream.BeginEntry(zip_entry::EntryFields{"qxsetup.exe", 1083758760, false, zip_format::kMethodStored, 0, 0, 0}));
  ASSERT_TRUE(stream.WriteData(deflated.data(), deflated.size()));
  ASSERT_TRUE(stream.FinishEntry(zip_format::kMethodDeflated, textCrc, static_cast<uint32_t>(text.size())));
  // Known at once; its data first written another way, then again as they are.
  ASSERT_TRUE(stream.BeginEntry(zip_entry::EntryFields{"Ελληνικά-noise.bin", 1500000000, true, zip_format::kMethodStored, noiseCrc,
                                                       static_cast<uint32_t>(noise.size()), static_cast<uint32_t>(noise.size())}));
  ASSERT_TRUE(stream.WriteData(std::string(6000, 'x').data(), 6000));
  EXPECT_EQ(stream.DataWritten(), 6000u);
  ASSERT_TRUE(stream.RestartData());
  ASSERT_TRUE(stream.WriteData(noise.data(), noise.size()));
  ASSERT_TRUE(stream.FinishEntry(zip_format::kMethodStored, noiseCrc, static_cast<uint32_t>(noise.size())));
  ASSERT_TRUE(stream.Finish());
  // The first try's longer data lie past the end record: whoever owns the sink cuts them.
  EXPECT_TRUE(archive.bytes.substr(0, memory.Finish().size()) == memory.Finish());
  EXPECT_EQ(archive.Position(), memory.Finish().size());
  EXPECT_EQ(stream.Count(), 2u);
}
