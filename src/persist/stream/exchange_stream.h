// The family's tagged binary stream. An object writes itself as items, each under a 32-bit tag, and reads
// them back by tag in any order; stream_items.h has one function per kind of item.
//
//   stream = layout word, header items, payload items, end tag
//   item   = tag (4 bytes), payload length (one field), payload
//
// A field is 4 bytes wide in the 32-bit layout and 8 in the 64-bit one. Everything is little-endian.
#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace qvl::cal {

class CReportableException;

// Made from a number or from an owner's enumeration of items. A group of items is placed by adding a base.
struct StreamTag {
  template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
  constexpr StreamTag(T tag) : value(static_cast<uint32_t>(tag)) {}

  friend constexpr bool operator==(StreamTag, StreamTag) = default;
  friend constexpr StreamTag operator+(StreamTag base, StreamTag offset) { return base.value + offset.value; }

  uint32_t value;
};

enum class StreamAccessMode : int32_t {
  Write = 0,
  Read = 1,
  SizeOnly = 2,  // items only add their size
  Update = 3,    // items are read, unless they are told to write; then they are appended
};

enum class StreamDirection : uint32_t { Write = 0, Read = 1, SizeOnly = 2, OwnMode = 0xFFFFFFFF };

enum class StreamError : int32_t {
  None = 0,
  CannotOpen = 1,  // no such file, or no valid header
  TransferFailed = 2,
  BadLength = 5,  // an item's length or count does not fit its kind
  WrongType = 7,
  NoMemory = 8,
};

inline constexpr double kCurrentStreamVersion = 10.2;
inline constexpr double kOldestStreamVersion = 7.0;
// Brought the 64-bit layout, the type name in the header, and 3D coordinate systems.
inline constexpr double kStreamVersion9 = 9.0;

struct StreamFormat {
  // Written into the header; a reader refuses any other. Without one, a reader accepts every type.
  std::optional<std::string> typeName;
  double version = Q_DEFAULT;
  // Makes a writer produce a legacy stream of this name; a reader refuses a legacy stream of any other.
  std::optional<std::string> legacyName;
};

struct StreamEntry {
  StreamTag tag;
  int64_t size;  // of the length field and the payload
};

using StreamEntryList = std::deque<StreamEntry>;  // in the order of the stream

// Sees each integer and double item before it is written or after it is read, and may change the value.
class ItemObserver {
 public:
  virtual ~ItemObserver() = default;
  virtual void OnInteger(StreamTag tag, int64_t& value) = 0;
  virtual void OnDouble(StreamTag tag, double& value) = 0;
};

// The constructors of the two backings write or read the header, so test failed() right after them. The first
// error sticks, and from then on every item function answers false. One thread at a time.
class CExchangeStream {
 public:
  virtual ~CExchangeStream() = default;
  CExchangeStream(const CExchangeStream&) = delete;
  CExchangeStream& operator=(const CExchangeStream&) = delete;

  StreamAccessMode mode() const { return mode_; }
  StreamError error() const { return error_; }
  bool failed() const { return error_ != StreamError::None; }
  // Whether an integer did not fit where it had to go. That is no error, and the stream stays usable.
  bool overflowed() const { return overflowed_; }
  double version() const { return version_; }
  double libraryVersion() const { return libraryVersion_; }
  bool isLegacy() const;
  bool has32BitLayout() const { return has32BitLayout_; }
  int64_t fieldWidth() const { return has32BitLayout_ ? sizeof(int32_t) : sizeof(int64_t); }
  const std::optional<std::string>& typeName() const { return typeName_; }
  const std::optional<std::string>& legacyName() const { return legacyName_; }
  const std::string& text() const { return text_; }
  ItemObserver* observer() const { return observer_.get(); }

  void SetError(StreamError error);
  void SetOverflowed() { overflowed_ = true; }
  void SetStreamTypeName(std::string name) { typeName_ = std::move(name); }
  void SetStreamVersion(double version);
  void SetLayoutFromVersion(double version);
  void SetObserver(std::unique_ptr<ItemObserver> observer) { observer_ = std::move(observer); }

  // In bytes, end tag included: what the header says when reading, else the size if it were closed now.
  int64_t GetStreamSize() const;

  bool HasItem(StreamTag tag) const { return itemOffsets_.contains(tag.value); }
  int64_t entryCount() const { return std::ssize(entries_); }
  const StreamEntry& GetStreamEntry(int64_t index) const { return entries_.at(index); }

  // Describes error() in the family's terms; null when there is none.
  const CReportableException* GetErrorObject() const;
  virtual const CReportableException& GetOpenError() const = 0;

  // Reads the header again, if the stream is one that reads; false when it has failed. True for a writer.
  bool ProcessStreamHeader();

  // Finishes a written stream, as the destructor would, and tells whether all of it was stored.
  virtual bool Close() = 0;

  // What follows is for the item functions. Every transfer is bounded, and sets the error when it fails.

  StreamDirection Resolve(StreamDirection direction) const;

  // Appends, or only sizes, an item whose payload is some fields and then some bytes.
  bool WriteItem(StreamTag tag, std::initializer_list<int64_t> fields, const void* bytes, int64_t byteCount,
                 StreamDirection direction);

  // Moves to the payload of the first item of this tag and returns its length, all of it inside the stream.
  std::optional<int64_t> FindItem(StreamTag tag);
  std::optional<int64_t> ReadField();
  bool Read(void* bytes, int64_t count);

  // The address of the next byte; null unless the stream is in memory.
  virtual const std::byte* GetCursor() const { return nullptr; }

 protected:
  CExchangeStream(StreamAccessMode mode, const StreamFormat& format);

  // For the end of a backing's constructor. Without a size, a reader is bounded by what its header says.
  void Open(std::optional<int64_t> backingSize, StreamError unknownLayoutError);

  // Writes the end tag and the total size, once.
  void Finish();

  int64_t position() const { return position_; }
  void RemoveLimit() { limit_ = INT64_MAX; }

 private:
  virtual bool ReadAt(int64_t offset, void* bytes, int64_t count) = 0;
  virtual bool WriteAt(int64_t offset, const void* bytes, int64_t count) = 0;

  bool IsReading() const { return mode_ == StreamAccessMode::Read || mode_ == StreamAccessMode::Update; }
  bool Skip(int64_t count);
  bool Write(const void* bytes, int64_t count);
  bool WriteField(int64_t value) { return Write(&value, fieldWidth()); }
  bool BeginItem(StreamTag tag);
  // Accounts for an item that follows the last one; `size` covers its length field and its payload.
  void RegisterItem(StreamTag tag, int64_t size);

  bool ProcessLayoutWord(StreamError unknownLayoutError);
  uint32_t WriteLayoutWord();
  std::optional<uint32_t> ReadLayoutWord(StreamError unknownLayoutError);
  bool TransferLegacyName();
  void BoundByHeader();
  void BuildTagIndex();
  void WriteHeader();
  void ReadHeader();
  void ReadLegacyHeader();
  int64_t IndexedSize() const;
  void PatchTotalSize();

  StreamAccessMode mode_;
  StreamError error_ = StreamError::None;
  bool has32BitLayout_ = false;
  bool overflowed_ = false;
  bool finished_ = false;
  double libraryVersion_ = 0;
  double version_ = 0;
  std::optional<std::string> typeName_;
  std::optional<std::string> givenLegacyName_;
  std::optional<std::string> legacyName_;
  std::string text_;

  int64_t position_ = 0;
  int64_t limit_ = 0;  // no transfer passes this offset
  int64_t nextItemOffset_ = 0;
  int64_t recordedSize_ = 0;  // of a stream that is read
  StreamEntryList entries_;
  std::unordered_map<uint32_t, int64_t> itemOffsets_;
  std::unique_ptr<ItemObserver> observer_;
};

}  // namespace qvl::cal
