// A RegistryConfiguration as flat bytes, for handing it to another process. Numbers are 32 bits wide and
// little-endian, and texts are narrow and end with a zero byte:
//
//   block    "CgeR", the size of all that follows this number, section count, sections
//   section  name, value count, values
//   value    name, number

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/registry/configuration.h"
#include "platform/os/text.h"

namespace qvl::cal {
namespace {

using ConfigurationBlock = std::string;

constexpr std::string_view kTag = "CgeR";

void AppendNumber(ConfigurationBlock& block, size_t number) {
  const auto stored = static_cast<uint32_t>(number);
  block.append(reinterpret_cast<const char*>(&stored), sizeof stored);
}

void AppendText(ConfigurationBlock& block, const CQVLString& text) {
  const CNarrowString narrow(text);
  block.append(narrow.begin(), narrow.end());
}

ConfigurationBlock BuildBlock(const std::vector<ConfigSection>& sections) {
  ConfigurationBlock body;
  AppendNumber(body, sections.size());
  for (const ConfigSection& section : sections) {
    AppendText(body, section.sectionName);
    AppendNumber(body,
                 std::ranges::count_if(section.keys, [](const auto& key) { return key.value.has_value(); }));
    for (const ConfigKeyRecord& record : section.keys) {
      if (record.value) {
        AppendText(body, record.keyName);
        AppendNumber(body, *record.value);
      }
    }
  }
  ConfigurationBlock block(kTag);
  AppendNumber(block, body.size());
  return block + body;
}

// Reads no further than the block's own size, and gives zeros and empty texts once it has failed.
class BlockReader {
 public:
  explicit BlockReader(std::span<const std::byte> bytes)
      : rest_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {
    if (Take(kTag.size()) != kTag)
      failed_ = true;
    const uint32_t size = Number();
    rest_ = Take(size);
  }

  bool failed() const { return failed_; }

  uint32_t Number() {
    uint32_t number = 0;
    if (const std::string_view bytes = Take(sizeof number); !failed_)
      std::memcpy(&number, bytes.data(), sizeof number);
    return number;
  }

  std::u16string Text() {
    const std::string_view text = Take(rest_.find('\0'));
    Take(1);
    return os::FromUtf8(text).value_or(u"");
  }

 private:
  std::string_view Take(size_t count) {
    failed_ = failed_ || count > rest_.size();
    const std::string_view front = rest_.substr(0, failed_ ? 0 : count);
    rest_.remove_prefix(front.size());
    return front;
  }

  std::string_view rest_;
  bool failed_ = false;
};

}  // namespace

std::optional<RegistryConfiguration> RegistryConfiguration::FromBlock(std::span<const std::byte> block,
                                                                      ConfigLoader loader, bool enabled) {
  RegistryConfiguration configuration(loader, enabled);
  configuration.RegisterConfigKeys();

  BlockReader reader(block);
  for (uint32_t sections = reader.Number(); sections > 0 && !reader.failed(); --sections) {
    const std::u16string sectionName = reader.Text();
    for (uint32_t values = reader.Number(); values > 0 && !reader.failed(); --values) {
      const std::u16string name = reader.Text();
      configuration.AdoptValue(sectionName, name, reader.Number());
    }
  }
  if (reader.failed())
    return std::nullopt;
  return configuration;
}

size_t RegistryConfiguration::SerializeConfiguration(std::span<std::byte> buffer) const {
  const ConfigurationBlock block = BuildBlock(sections_);
  std::memcpy(buffer.data(), block.data(), std::min(block.size(), buffer.size()));
  return block.size();
}

size_t RegistryConfiguration::GetConfigurationBlockSize() const { return BuildBlock(sections_).size(); }

}  // namespace qvl::cal
