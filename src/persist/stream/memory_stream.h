#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "persist/stream/exchange_stream.h"

namespace qvl::cal {

// An exchange stream over a block of memory.
class CMemoryExchangeStream final : public CExchangeStream {
 public:
  // Over the caller's block, which size-only mode ignores. When its size is not known, a writer relies on
  // the caller to have made a size-only pass, and a reader stays within the size that the header gives.
  CMemoryExchangeStream(void* block, std::optional<int64_t> blockSize, StreamAccessMode mode,
                        const StreamFormat& format = {});

  // Reads the caller's block.
  CMemoryExchangeStream(const void* block, std::optional<int64_t> blockSize, const StreamFormat& format = {});

  ~CMemoryExchangeStream() override;

  // Reads a copy of a whole file.
  static CMemoryExchangeStream LoadFileIntoMemoryStream(const std::filesystem::path& path,
                                                        const StreamFormat& format = {});

  const CReportableException& GetOpenError() const override;
  const std::byte* GetCursor() const override;
  bool Close() override;

 private:
  CMemoryExchangeStream(std::optional<std::vector<std::byte>> contents, const StreamFormat& format);

  bool ReadAt(int64_t offset, void* bytes, int64_t count) override;
  bool WriteAt(int64_t offset, const void* bytes, int64_t count) override;

  std::vector<std::byte> ownedBlock_;
  const std::byte* readable_ = nullptr;
  std::byte* writable_ = nullptr;
};

}  // namespace qvl::cal
