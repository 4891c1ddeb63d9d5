#pragma once

#include <exception>
#include <filesystem>
#include <optional>

#include "persist/stream/exchange_stream.h"
#include "platform/os/file.h"
#include "platform/os/file_replacement.h"

namespace qvl::cal {

// An exchange stream in a file. In write mode an earlier file of that name stays as it is until the stream
// has been closed without an error.
class CFileExchangeStream final : public CExchangeStream {
 public:
  CFileExchangeStream(const std::filesystem::path& path, StreamAccessMode mode,
                      const StreamFormat& format = {});

  // A stream without a file or a header, on which only sizing succeeds.
  explicit CFileExchangeStream(StreamAccessMode mode, const StreamFormat& format = {});

  ~CFileExchangeStream() override;

  const CReportableException& GetOpenError() const override;
  bool Close() override;

 private:
  bool OpenStreamFile(const std::filesystem::path& path);
  bool ReadAt(int64_t offset, void* bytes, int64_t count) override;
  bool WriteAt(int64_t offset, const void* bytes, int64_t count) override;

  std::optional<os::FileReplacement> replacement_;
  std::optional<os::File> file_;
  int exceptionsAtStart_ = std::uncaught_exceptions();
};

}  // namespace qvl::cal
